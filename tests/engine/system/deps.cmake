# The frame test draws on the software device.
list(APPEND QEL_TEST_DEPS software_gfx)
