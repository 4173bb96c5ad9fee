# The sound test encodes its fixture itself.
list(APPEND QEL_TEST_DEPS qel::vorbisenc qel::vorbisfile)
