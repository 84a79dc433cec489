# The window-component runtime over Qt 6 Widgets.
add_library(platform_window STATIC window_runtime.cpp)
target_link_libraries(platform_window PUBLIC platform_core Qt6::Widgets)

add_qt_test(window_runtime_test SOURCES window_runtime_test.cpp LIBS platform_window)
set_target_properties(window_runtime_test PROPERTIES AUTOMOC ON)
