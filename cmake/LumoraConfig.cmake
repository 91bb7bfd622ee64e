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
if(LUMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMORA_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer is part of it")
  endif()
  # Coverage for the fuzzer in every library; the targets themselves link libFuzzer (fuzz/).
  target_compile_options(lumora_config INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lumora_config INTERFACE -fsanitize=address,undefined)
endif()
if(LUMORA_CLANG_TIDY)
  find_program(CLANG_TIDY_EXE NAMES clang-tidy REQUIRED)
  set(CMAKE_CXX_CLANG_TIDY ${CLANG_TIDY_EXE})
endif()
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

# Precompiled headers: most files spend more time reading Qt's, the standard library's and
# GoogleTest's headers than compiling their own code. Each library precompiles the set its
# files share; the test programs reuse one precompiled set per kind (see tests/).
option(LUMORA_PCH "Precompile the headers most files include" ON)
set(LUMORA_PCH_CORE
  <algorithm> <array> <atomic> <chrono> <functional> <memory> <mutex> <optional> <string>
  <string_view> <thread> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer>
  <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl>)
set(LUMORA_PCH_GUI ${LUMORA_PCH_CORE}
  <QApplication> <QLabel> <QLineEdit> <QPushButton> <QVBoxLayout> <QWidget>)
set(LUMORA_PCH_TEST ${LUMORA_PCH_CORE} <gtest/gtest.h>)
set(LUMORA_PCH_GUITEST ${LUMORA_PCH_GUI} <gtest/gtest.h>)
# lumora_precompile(<target> <CORE|GUI|TEST|GUITEST>)
# With a compiler cache in front of GCC, -fpch-preprocess lets it see which precompiled header
# a file used (the cache also needs "sloppiness = pch_defines,time_macros").
if(LUMORA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(lumora_config INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
endif()
function(lumora_precompile target set)
  if(LUMORA_PCH)
    target_precompile_headers(${target} PRIVATE ${LUMORA_PCH_${set}})
  endif()
endfunction()
