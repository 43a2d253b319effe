# The Windows build takes spdlog header-only (dependencies.cmake defines spdlog::spdlog).
set(spdlog_FOUND TRUE)
