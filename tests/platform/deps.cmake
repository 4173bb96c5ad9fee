# The audio tests encode their sound fixtures themselves.
list(APPEND QEL_TEST_DEPS qel::vorbisenc qel::vorbisfile)
# An X server of a test's own and the window manager's close, sent from
# outside, as the game program's tests have them: the window's tests on X.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main/virtual_display.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/main/window_close.cpp)
