# JUCE 7.0.5's VST3 wrapper (JuceVST3Component::setStateInformation) reads the private-data size
# stored before the "JUCEPrivateData" marker at the end of a component state and subtracts it
# from the state's length unchecked. A state from elsewhere whose size does not fit wraps the
# subtraction: the plug-in is handed up to 2 GiB of a buffer of a few bytes, and the private-data
# reader a pointer outside it. The plug-in cannot see the true length, so the wrapper it is built
# with is a copy of JUCE's, made here at configure time, that refuses such a state (it changes
# nothing) unless the private data, its size, the zero before it and the marker all fit.
#
# One snippet is replaced. When JUCE's text differs (a JUCE update), configuring stops rather
# than building an unmended wrapper: look at the new setStateInformation, and drop this file
# once it checks the size itself.

set(tf_vst3_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(tf_vst3_unit "${tf_vst3_client_dir}/juce_audio_plugin_client_VST3.cpp")
set(tf_vst3_wrapper "${tf_vst3_client_dir}/VST3/juce_VST3_Wrapper.cpp")
set(tf_vst3_patched "${CMAKE_BINARY_DIR}/juce-vst3/juce_VST3_Wrapper.cpp")

set(tf_vst3_original [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])
set(tf_vst3_replacement [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // TF-RK Bus Comp (cmake/JuceVst3StatePatch.cmake): a size that does not fit
                // would wrap the subtractions below; such a state is refused.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size < trailerSize || privateDataSize > size - trailerSize)
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])

# The copy replaces the wrapper's whole translation unit, which must hold nothing else.
file(STRINGS "${tf_vst3_unit}" tf_vst3_unit_lines REGEX "^#")
if(NOT tf_vst3_unit_lines STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
  message(FATAL_ERROR "JUCE's ${tf_vst3_unit} is no longer only an include of its VST3 wrapper: "
    "the patched wrapper (cmake/JuceVst3StatePatch.cmake) cannot stand in for it.")
endif()

file(READ "${tf_vst3_wrapper}" tf_vst3_text)
# Debian ships it with CR LF line ends; the snippets are matched with LF.
string(REPLACE "\r\n" "\n" tf_vst3_text "${tf_vst3_text}")
string(FIND "${tf_vst3_text}" "${tf_vst3_original}" tf_vst3_first)
string(FIND "${tf_vst3_text}" "${tf_vst3_original}" tf_vst3_last REVERSE)
if(tf_vst3_first EQUAL -1 OR NOT tf_vst3_first EQUAL tf_vst3_last)
  message(FATAL_ERROR "The text cmake/JuceVst3StatePatch.cmake replaces in JUCE's VST3 wrapper "
    "(${tf_vst3_wrapper}) is not there exactly once: JUCE changed. Without the patch the wrapper "
    "would trust the private-data size at the end of a component state; see that file.")
endif()
string(REPLACE "${tf_vst3_original}" "${tf_vst3_replacement}" tf_vst3_text "${tf_vst3_text}")

# Written only when it changes, so configuring again rebuilds nothing; a JUCE update configures again.
file(WRITE "${tf_vst3_patched}.part" "${tf_vst3_text}")
file(COPY_FILE "${tf_vst3_patched}.part" "${tf_vst3_patched}" ONLY_IF_DIFFERENT)
file(REMOVE "${tf_vst3_patched}.part")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${tf_vst3_wrapper}" "${tf_vst3_unit}")

# JUCE's wrapper library lists its translation unit among its interface sources; every VST3
# target that links it compiles the copy instead.
get_target_property(tf_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND tf_vst3_sources "${tf_vst3_unit}" tf_vst3_index)
if(tf_vst3_index EQUAL -1)
  message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not list ${tf_vst3_unit}: the patched "
    "VST3 wrapper (cmake/JuceVst3StatePatch.cmake) would not be compiled.")
endif()
list(REMOVE_AT tf_vst3_sources ${tf_vst3_index})
list(INSERT tf_vst3_sources ${tf_vst3_index} "${tf_vst3_patched}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${tf_vst3_sources}")
# The copy's own includes ("../utility/...") are found beside the original.
set_property(SOURCE "${tf_vst3_patched}" DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY COMPILE_OPTIONS
  -iquote "${tf_vst3_client_dir}/VST3")
