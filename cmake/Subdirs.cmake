# tarn_add_child_dirs(): add every direct subfolder that has a CMakeLists.txt,
# so each area keeps its own build file and adding one touches nothing shared.
macro(tarn_add_child_dirs)
  file(GLOB _tarn_children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _tarn_children)
  foreach(_c ${_tarn_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_c} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endmacro()
