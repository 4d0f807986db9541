# Libraries from Debian's packages, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
