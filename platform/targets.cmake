# What each platform library talks to: FreeType for glyphs (the font file's
# path is built in for FontFace::create); stb for pictures, its decoder and
# PNG encoder each compiled once in platform/image with static linkage; SDL2
# for the window, the message boxes and the sound output. Only platform_sdl
# links SDL, so a program without it (the tests) never loads SDL.
qel_link(platform_font qel::freetype)
target_compile_definitions(platform_font PRIVATE QEL_FONT_FILE="${QEL_FONT_FILE}")
qel_link(platform_image qel::stb)
qel_link(platform_sdl qel::sdl2)
# stb's PNG decoder copies a zero-length first data chunk to a null buffer
# (memcpy of nothing from a null pointer): harmless, and in the system's
# header, so that one check is off for the file that compiles the decoder.
if(QEL_SANITIZE OR QEL_FUZZ)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/image/image_loader.cpp
                              TARGET_DIRECTORY platform_image
                              PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
endif()
