# The result views: models over the worker's tables and result lists.
# Qt Widgets; no window of their own.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(tarvik_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ItemTreeModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChangesListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultModels.cpp
)
target_link_libraries(tarvik_views PUBLIC tarvik_worker Qt6::Widgets)
