# Fails when src/io/page_assets.cpp is not what src/page/embed.cmake writes
# from the page's script and styles now.
execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${OUT} -P ${SOURCE}/src/page/embed.cmake RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "src/page/embed.cmake failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SOURCE}/src/io/page_assets.cpp RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "src/io/page_assets.cpp is out of date: run cmake -DOUT=src/io/page_assets.cpp -P src/page/embed.cmake")
endif()
