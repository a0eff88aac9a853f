# link_program(TARGET): how the programs are linked.
#
# An editor runs stubwright on every expansion, and a run's own work takes
# microseconds: loading libre2 and libstdc++ and relocating them cost more than
# twice a /bin/true process. Linked statically, a run costs what /bin/true
# costs (bench/stubwright/process_time.sh). Neither program uses anything that
# static glibc cannot give (NSS, locales, dlopen). The replacement operator
# new is linked in as an object, so it wins over libstdc++'s own either way.
function(link_program target)
  target_link_libraries(${target} PRIVATE alloc_failure)
  if(STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
