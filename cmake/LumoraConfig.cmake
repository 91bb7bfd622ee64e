# One interface target that every Lumora target links: language level, warnings,
# Qt strictness and the optional sanitizers.
add_library(lumora_config INTERFACE)
target_compile_features(lumora_config INTERFACE cxx_std_20)
target_compile_options(lumora_config INTERFACE -Wall -Wextra -pedantic
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>)
target_compile_definitions(lumora_config INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH)
if(LUMORA_SANITIZE)
  target_compile_options(lumora_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lumora_config INTERFACE -fsanitize=address,undefined)
endif()
if(LUMORA_CLANG_TIDY)
  find_program(CLANG_TIDY_EXE NAMES clang-tidy REQUIRED)
  set(CMAKE_CXX_CLANG_TIDY ${CLANG_TIDY_EXE})
endif()
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
