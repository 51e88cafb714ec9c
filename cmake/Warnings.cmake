# The warnings every compile of our own sources gets: each target of ours
# (the layers, the windows, the program, the tests, the benchmarks and the
# fuzz targets) links vellamora_warnings PRIVATE, so they reach our code and
# no one else's, and pass on to nothing that links our libraries.
add_library(vellamora_warnings INTERFACE)
# Unused parameters are kept on purpose: many members keep the signature a
# caller or a virtual base fixes.
target_compile_options(vellamora_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
