# Writes the factory file table: every file below FACTORY_DIR as one row {relative path, text},
# sorted by path in byte order. Run by the build: cmake -DFACTORY_DIR=... -DOUTPUT=... -P this.
# Rows are appended to the file one by one: grown in one variable, the 3 MB text was copied
# again at every row (5 s per build, against 0.1 s).
file(GLOB_RECURSE _files RELATIVE "${FACTORY_DIR}" "${FACTORY_DIR}/*.hvp" "${FACTORY_DIR}/*.hvm")
list(SORT _files COMPARE STRING)
file(WRITE "${OUTPUT}.tmp" "// Generated from presets/factory by cmake/embed-factory.cmake; do not edit.\n")
file(APPEND "${OUTPUT}.tmp" "#include \"presets/factory-presets.h\"\n\nnamespace hlv {\n\n")
file(APPEND "${OUTPUT}.tmp" "namespace {\n\nconstexpr FactoryPresetFile kRows[] = {\n")
list(LENGTH _files _count)
foreach(_rel IN LISTS _files)
  file(READ "${FACTORY_DIR}/${_rel}" _text)
  string(FIND "${_text}" ")hvp\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${_rel} holds the literal's closing delimiter")
  endif()
  string(REPLACE "\\" "\\\\" _path "${_rel}")
  string(REPLACE "\"" "\\\"" _path "${_path}")
  file(APPEND "${OUTPUT}.tmp" "    {\"${_path}\", R\"hvp(${_text})hvp\"},\n")
endforeach()
if(_count EQUAL 0)
  file(APPEND "${OUTPUT}.tmp" "    {nullptr, nullptr},\n")
endif()
# A constant span: ready before any other static initializer runs.
file(APPEND "${OUTPUT}.tmp" "};\n\n} // namespace\n\n")
file(APPEND "${OUTPUT}.tmp" "const std::span<const FactoryPresetFile> kFactoryPresets{kRows, ${_count}};\n\n} // namespace hlv\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
