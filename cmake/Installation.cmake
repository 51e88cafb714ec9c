# The installed layout, which the program looks for beside its executable:
#   <prefix>/bin/vellamora
#   <prefix>/share/vellamora/Settings/...    languages, images and the crypto-currency list
#   <prefix>/share/vellamora/resources/...   window templates and artwork
#   <prefix>/etc/vellamora/registry.xml      the installer's machine-wide values
# The build tree holds the same files beside build/vellamora, so the program
# also starts from there.
include(${CMAKE_CURRENT_LIST_DIR}/MachineValues.cmake)

vellamora_write_machine_values(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/etc/vellamora/registry.xml)

if(TARGET vellamora)
  install(TARGETS vellamora RUNTIME DESTINATION bin)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Settings ${CMAKE_SOURCE_DIR}/resources
        DESTINATION share/vellamora
        PATTERN machine-registry.xml EXCLUDE
        PATTERN .gitkeep EXCLUDE)
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/MachineValues.cmake\")
  set(values \"${CMAKE_BINARY_DIR}/generated/install/registry.xml\")
  vellamora_write_machine_values(\"${CMAKE_SOURCE_DIR}\" \"\${CMAKE_INSTALL_PREFIX}/share/vellamora\" \"\${values}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/etc/vellamora\" TYPE FILE FILES \"\${values}\")
")
