# The Windows build compiles SQLite itself (dependencies.cmake defines
# SQLite::SQLite3); the libraries' find_package(SQLite3) finds that.
set(SQLite3_FOUND TRUE)
