# The browser build (emcmake cmake -S . -B build-web): the program and the stand-in compiled to
# WebAssembly with the page's canvas as the screen, the page itself in site/, and the decoders'
# benchmark for node. Included by the top-level CMakeLists.txt once it has defined the layer
# libraries, which are the desktop's.
set(CMAKE_EXECUTABLE_SUFFIX ".js")
set(web_page ${CMAKE_CURRENT_LIST_DIR})
set(site ${CMAKE_BINARY_DIR}/site)

# WebAssembly's 128-bit SIMD carries the decoders' and the area scaler's SSE2 block moves
# (emscripten maps the intrinsics onto it), and bulk memory the copies and fills; every current
# browser and node has both.
set(web_code_options -msimd128 -msse2 -mbulk-memory)
foreach(library tavrin_machine tavrin_front_end_common tavrin_recording tavrin_pc tavrin_program fli_writer)
  target_compile_options(${library} PRIVATE ${web_code_options})
endforeach()
add_compile_options(${web_code_options})
add_link_options(-mbulk-memory)

# The program sleeps by handing the page back to the browser (an asynchronous call into the page
# under ASYNCIFY); the page calls main once a run, and exit_program unwinds to the page, so the
# runtime stays up.
add_library(tavrin_web STATIC ${web_page}/web_front_end.cpp)
target_link_libraries(tavrin_web PUBLIC tavrin_front_end_common)
add_dependencies(tavrin_web layer_check)
add_executable(tavrin ${web_page}/main.cpp)
target_link_libraries(tavrin PRIVATE tavrin_program tavrin_web)
target_link_options(tavrin PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,stackSave,stackRestore,stringToUTF8,lengthBytesUTF8,setValue)
set_target_properties(tavrin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})

# The site is finished by scripts/web once the demo and the icons are in it: finish_site.cmake
# names the build in index.html and writes the service worker.
set(page_files index.html page.js page.css manifest.webmanifest)
foreach(file ${page_files})
  configure_file(${web_page}/${file} ${site}/${file} COPYONLY)
endforeach()

# Compiled and linked as the page's program is, and reads the files named on its command line
# from the host (node's file system).
add_executable(fli_decode_bench bench/fli_decode_bench.cpp)
target_link_libraries(fli_decode_bench PRIVATE tavrin_program tavrin_recording fli_writer)
target_link_options(fli_decode_bench PRIVATE -sASYNCIFY -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
  --pre-js ${CMAKE_SOURCE_DIR}/bench/wasm_under_node.js)
