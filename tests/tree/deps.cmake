# The tree's own rules are checked on its sources.
target_compile_definitions(${target} PRIVATE SOURCE_TREE="${PROJECT_SOURCE_DIR}")
