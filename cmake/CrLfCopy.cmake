# Writes a copy of a text file with every line ending in CR LF, the rest byte for byte:
#   cmake -DIN=<file> -DOUT=<file> -P CrLfCopy.cmake
# The copy is written beside its destination and then renamed, so a reader never sees half of it.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
