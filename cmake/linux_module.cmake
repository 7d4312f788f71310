# A shipped Linux module: it exports only the names its version script lists
# (relinked when the script changes), carries the C++ and GCC runtimes, and
# leaves no symbol undefined, so that it needs only the C library.
# --gc-sections drops the parts of the static runtimes that nothing calls:
# among them std::random_device, which libstdc++'s string instantiations
# pull in and which would make the module need arc4random (glibc 2.36).
# The relocations are all done at load time and then made read-only
# (relro, bindnow), as Debian's hardening asks.
function(vantorelle_linux_module target version_script)
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++
    -Wl,--version-script=${version_script} -Wl,--no-undefined -Wl,--gc-sections
    -Wl,-z,relro,-z,now)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  # Every shipped module, for the checks of what a user's system must have.
  set_property(GLOBAL APPEND PROPERTY VANTORELLE_SHIPPED_MODULES ${target})
endfunction()
