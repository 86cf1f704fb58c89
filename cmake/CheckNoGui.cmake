# Fails when a file of a layer that runs without a window includes a JUCE GUI or graphics module.
# Called by tf_add_layer with LAYER, STAMP, REGEX and FILES (a list).
set(found "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "${REGEX}")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${LAYER} runs without a window and may not include GUI modules:${found}")
endif()
file(TOUCH "${STAMP}")
