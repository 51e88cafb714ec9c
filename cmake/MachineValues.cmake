# Writes the installer's machine-wide values (resources/machine-registry.xml)
# with the program folder they name; used when configuring (the build tree)
# and when installing (the prefix is known only then).
function(vellamora_write_machine_values source_dir program_folder output)
  string(REPLACE "&" "&amp;" PROGRAM_FOLDER "${program_folder}")
  string(REPLACE "\"" "&quot;" PROGRAM_FOLDER "${PROGRAM_FOLDER}")
  string(REPLACE "<" "&lt;" PROGRAM_FOLDER "${PROGRAM_FOLDER}")
  configure_file("${source_dir}/resources/machine-registry.xml" "${output}" @ONLY)
endfunction()
