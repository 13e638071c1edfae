# Joins the viewer's modules and the element into one script that defines
# <quorjet-table> and nothing else in the page: every file inside one
# function. cmake -DOUTPUT=file -DINPUTS=a.js;b.js -P bundle.cmake
set(text "// quorjet-table.js: the <quorjet-table> element and the viewer's modules it\n// uses, made by the build from the files named below.\n(() => {\n")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME)
  file(READ ${input} content)
  string(APPEND text "// ---- ${name}\n${content}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
