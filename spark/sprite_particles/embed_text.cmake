# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P embed_text.cmake
# Writes `inline const char NAME[] = {...}` holding the file's bytes and a terminating zero.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " body "${body}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#pragma once\ninline const char ${NAME}[] = {\n    ${body}0};\n")
