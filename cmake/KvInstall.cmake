# The installation (`cmake --install <build> --prefix P`), laid out as the
# programs look for their parts:
#   P/bin            the programs, the tools, and the libraries the programs
#                    load from their own folder (Tessaro, Mevvix, Quorlib)
#   P/lib            the database stand-ins: the ODBC driver and the Oracle
#                    client library (named in odbcinst.ini and
#                    KV_ORACLE_CLIENT_LIBRARY)
#   P/Languages      the message dictionaries (<program folder>/../Languages)
#   P/share/man/man1 the programs' manual pages
#   P/share/doc/vudurorir  the README
#   P/share/vudurorir/target-schema  the target schema that create-target-db loads
# The installed programs find everything of theirs relative to their own file,
# so the prefix can move and be read-only.

function(kv_install_programs)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      install(TARGETS ${target} RUNTIME DESTINATION bin)
    endif()
  endforeach()
endfunction()

kv_install_programs(duvodu Scenario Metric Pontiva kvstandin-admin legacywalk legacydump kvtargetdbinit)
# Loaded by Scenario, Metric (linked, found through $ORIGIN) and by the
# front-ends' installation lookup (Quorlib beside the program).
foreach(target tessaro mevvix quorlib)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION bin)
  endif()
endforeach()
foreach(target kvsqlserverstandin kvoci7standin)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION lib)
  endif()
endforeach()

if(TARGET kv_messages)
  install(DIRECTORY ${KV_LANGUAGES_DIR}/ DESTINATION Languages FILES_MATCHING PATTERN "*.mld")
endif()

# create-target-db: the script, its schema module and schema, with a launcher
# in bin/ that hands it the installed stand-in tool.
set(kv_schema_dir ${PROJECT_SOURCE_DIR}/tests/fixtures/target-schema)
if(TARGET kvtargetdbinit)
  install(PROGRAMS ${kv_schema_dir}/create-target-db DESTINATION share/vudurorir/target-schema)
  install(FILES ${kv_schema_dir}/targetschema.py ${KV_TARGET_SCHEMA_DIR}/schema.txt
          DESTINATION share/vudurorir/target-schema)
  file(WRITE ${CMAKE_BINARY_DIR}/install/create-target-db
       "#!/bin/sh\n"
       "# Creates an empty target database of a database stand-in:\n"
       "#   create-target-db --dbms sqlserver|oracle --data-directory DIR --database NAME\n"
       "here=$(dirname \"$(readlink -f \"$0\")\")\n"
       "KV_TARGET_DB_INIT=\"$here/kvtargetdbinit\" exec \"$here/../share/vudurorir/target-schema/create-target-db\" \"$@\"\n")
  install(PROGRAMS ${CMAKE_BINARY_DIR}/install/create-target-db DESTINATION bin)
endif()

# Manual pages, each made from one source beside its program.
if(NOT Python3_EXECUTABLE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set(KV_MAN_SOURCES
  ${PROJECT_SOURCE_DIR}/tools/duvodu/man/duvodu.1.md
  ${PROJECT_SOURCE_DIR}/tools/frontends/scenario/man/Scenario.1.md
  ${PROJECT_SOURCE_DIR}/tools/frontends/metric/man/Metric.1.md
  ${PROJECT_SOURCE_DIR}/client/clientconfig/man/Pontiva.1.md
  ${PROJECT_SOURCE_DIR}/tests/fixtures/target-schema/man/create-target-db.1.md
  ${PROJECT_SOURCE_DIR}/tests/fixtures/target-schema/man/kvtargetdbinit.1.md
  ${PROJECT_SOURCE_DIR}/standins/sqlengine/man/kvstandin-admin.1.md
  ${PROJECT_SOURCE_DIR}/server/legacydb/engine/man/legacywalk.1.md
  ${PROJECT_SOURCE_DIR}/server/legacydb/records/man/legacydump.1.md)
set(KV_MAN_DIR ${CMAKE_BINARY_DIR}/share/man/man1 CACHE INTERNAL "Manual pages of the build")
set(kv_man_pages)
foreach(source IN LISTS KV_MAN_SOURCES)
  get_filename_component(name ${source} NAME_WLE)
  set(page ${KV_MAN_DIR}/${name})
  add_custom_command(OUTPUT ${page}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/manpage.py --version ${PROJECT_VERSION} ${source} ${page}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/manpage.py
    COMMENT "Making the manual page ${name}"
    VERBATIM)
  list(APPEND kv_man_pages ${page})
endforeach()
add_custom_target(kv_manpages ALL DEPENDS ${kv_man_pages})
install(FILES ${kv_man_pages} DESTINATION share/man/man1)

# The README that duvodu(1) points at, beside the pages.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vudurorir)
