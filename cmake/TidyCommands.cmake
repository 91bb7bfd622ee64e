# Writes OUT: the compile commands of IN without the use of GCC's precompiled headers, which
# clang-tidy cannot read. Each file then includes what it includes, as without them.
file(READ "${IN}" commands)
string(REGEX REPLACE "-include [^ \"]*cmake_pch\\.hxx" "" commands "${commands}")
string(REPLACE "-Winvalid-pch" "" commands "${commands}")
string(REPLACE "-fpch-preprocess" "" commands "${commands}")
file(WRITE "${OUT}" "${commands}")
