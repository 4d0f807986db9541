# Libraries from Debian's packages, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)

# Window and GPU layer: SDL2 window, GL 4.5 through EGL/GLX, SPIR-V to GLSL.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET opengl)
pkg_check_modules(SPIRV_CROSS_C REQUIRED IMPORTED_TARGET spirv-cross-c-shared)

# Sound: Ogg and the integer Vorbis decoder for the media library; the Vorbis encoder only for the
# programs that make test fixtures (nothing that loads the media library may link libvorbis).
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# Movies: the Theora decoder for the media library; the encoder only for the movie fixture program.
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
find_package(ZLIB REQUIRED)
# Screenshots of the GPU layer are written as PNG.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# The scene baker reads glTF 2.0 and OBJ models (host tool only).
pkg_check_modules(TINYGLTF REQUIRED IMPORTED_TARGET tinygltf)
# The scene baker's JPEG images (libjpeg-turbo).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TINYOBJLOADER REQUIRED IMPORTED_TARGET tinyobjloader)
# The resource file provider reads zstd-compressed files.
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# Compressed geometry-cache frames are LZ4 blocks (the scene baker compresses them too).
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# The physics world: Bullet built in double precision (its pkg-config file defines
# BT_USE_DOUBLE_PRECISION for every unit that includes Bullet and names only the -float64 libraries).
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet-float64)
# The game program's own image decoders: WebP with its container reader.
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
# The GUI layer's text faces and its XML layouts (the game's data files are XML too).
find_package(Freetype REQUIRED)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
# The framework's patch download filters its file list with RE2; its network services use libcurl's
# transfers and OpenSSL.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
