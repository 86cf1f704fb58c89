# The product's own code is split into layers, one folder each. A layer is an object library whose
# objects go into the plug-in's shared-code library (JUCE is compiled there, once), and whose
# include path holds only its own folder and the folders of the layers it may use: a header
# included across a boundary is simply not found, and the build fails.
#
#   tf_add_layer(<target> SEES <layer>... [NO_GUI] [USES <binary-data target>...] SOURCES <file>...)
#   tf_add_plain_layer(<library target>)
#
# NO_GUI marks a layer a host reaches without a window: its files may not include a JUCE GUI or
# graphics module (JUCE's own processor headers pull those in for the editor hook, so the include
# path cannot keep them out). A plain layer is a plain C++ library (the engine): every layer may
# include it, it includes no other layer and no JUCE.
#
# The include path alone leaves holes: a quoted include is looked up beside the including file
# first, so "../face/HwFaceplate.h" is found whatever the path says, and a header no target lists
# is never compiled on its own. So before a layer compiles, cmake/CheckLayerRules.cmake reads
# every file in its folder, resolves each include as the compiler would, and fails the build
# with the rule it breaks. The checks are set up once every layer is known (at the end of the
# top-level CMakeLists.txt), so a rule can name the layer a stray include reaches.

set(TF_LAYER_RULES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/CheckLayerRules.cmake")

function(tf_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_GUI" "" "SEES;USES;SOURCES")
  add_library(${target} OBJECT ${arg_SOURCES})
  set(kind "")
  if(arg_NO_GUI)
    set(kind NO_GUI)
  endif()
  set_target_properties(${target} PROPERTIES TF_LAYER_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
    TF_LAYER_SEES "${arg_SEES}" TF_LAYER_KIND "${kind}")
  set_property(GLOBAL APPEND PROPERTY TF_LAYER_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY TF_LAYERS ${target})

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
endfunction()

function(tf_add_plain_layer target)
  get_target_property(dir ${target} SOURCE_DIR)
  set_target_properties(${target} PROPERTIES TF_LAYER_DIR "${dir}" TF_LAYER_SEES "" TF_LAYER_KIND PLAIN)
  set_property(GLOBAL APPEND PROPERTY TF_LAYERS ${target})
endfunction()

# One check per layer, run before the layer compiles and again whenever a file in its folder
# changes; a file added to a folder re-runs the configuration, so it is checked too.
function(tf_add_layer_rule_checks)
  get_property(layers GLOBAL PROPERTY TF_LAYERS)
  set(map "set(TF_LAYERS \"${layers}\")\n")
  foreach(layer IN LISTS layers)
    get_target_property(dir ${layer} TF_LAYER_DIR)
    get_target_property(sees ${layer} TF_LAYER_SEES)
    get_target_property(kind ${layer} TF_LAYER_KIND)
    string(APPEND map "set(TF_LAYER_DIR_${layer} \"${dir}\")\n"
      "set(TF_LAYER_SEES_${layer} \"${sees}\")\n" "set(TF_LAYER_KIND_${layer} \"${kind}\")\n")
  endforeach()
  set(map_file "${CMAKE_BINARY_DIR}/layer-rules/layers.cmake")
  # Written only when it changes, so an unchanged map does not re-run the checks.
  file(CONFIGURE OUTPUT "${map_file}" CONTENT "${map}" @ONLY)

  foreach(layer IN LISTS layers)
    get_target_property(dir ${layer} TF_LAYER_DIR)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
    set(stamp "${CMAKE_BINARY_DIR}/layer-rules/${layer}.stamp")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" "-DLAYERS_FILE=${map_file}" "-DLAYER=${layer}"
        "-DPROJECT_DIR=${PROJECT_SOURCE_DIR}" "-DSTAMP=${stamp}" -P "${TF_LAYER_RULES_SCRIPT}"
      DEPENDS ${files} "${map_file}" "${TF_LAYER_RULES_SCRIPT}"
      COMMENT "Checking the layer rules of ${layer}"
      VERBATIM)
    add_custom_target(${layer}_layer_rules DEPENDS "${stamp}")
    add_dependencies(${layer} ${layer}_layer_rules)
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tf_add_layer_rule_checks)
