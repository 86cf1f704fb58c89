# The product's own code is split into layers, one folder each. A layer is an object library whose
# objects go into the plug-in's shared-code library (JUCE is compiled there, once), and whose
# include path holds only its own folder and the folders of the layers it may use: a header
# included across a boundary is simply not found, and the build fails.
#
#   tf_add_layer(<target> SEES <layer>... [NO_GUI] [USES <binary-data target>...] SOURCES <file>...)
#
# NO_GUI marks a layer a host reaches without a window: its files may not include a JUCE GUI or
# graphics module (JUCE's own processor headers pull those in for the editor hook, so the include
# path cannot keep them out). A check run before the layer compiles fails the build on such an
# include.

set(TF_GUI_MODULES_REGEX "#[ \t]*include[ \t]*[<\"](juce_gui_basics|juce_gui_extra|juce_graphics|juce_audio_utils|juce_opengl|juce_video)/")

function(tf_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_GUI" "" "SEES;USES;SOURCES")
  add_library(${target} OBJECT ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES TF_LAYER_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY TF_LAYER_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")

  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(layer IN LISTS arg_SEES)
    if(NOT TARGET ${layer})
      message(FATAL_ERROR "${target}: layer ${layer} must be added before the layers that see it")
    endif()
    get_target_property(dir ${layer} TF_LAYER_DIR)
    list(APPEND dirs "${dir}")
  endforeach()
  foreach(data IN LISTS arg_USES)
    list(APPEND dirs "$<TARGET_PROPERTY:${data},INTERFACE_INCLUDE_DIRECTORIES>")
    add_dependencies(${target} ${data})
  endforeach()

  # JUCE's headers, definitions and options as the shared-code library compiles them.
  target_include_directories(${target} PRIVATE ${dirs} $<TARGET_PROPERTY:TfrkBusComp,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TfrkBusComp,COMPILE_DEFINITIONS>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:TfrkBusComp,COMPILE_OPTIONS>)
  target_sources(TfrkBusComp PRIVATE $<TARGET_OBJECTS:${target}>)

  if(arg_NO_GUI)
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.no-gui.stamp")
    set(files ${arg_SOURCES})
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" "-DLAYER=${target}" "-DSTAMP=${stamp}" "-DREGEX=${TF_GUI_MODULES_REGEX}"
        "-DFILES=${files}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckNoGui.cmake"
      DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/CheckNoGui.cmake"
      VERBATIM)
    add_custom_target(${target}_no_gui DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_no_gui)
  endif()
endfunction()
