# Joins the bundles of the two macOS slices into universal ones in OUT: the
# x86-64 slice's bundle with its binary replaced by both slices together.
#   cmake -DX86_64=DIR -DARM64=DIR -DOUT=DIR -P cmake/macos/universal.cmake
# (the x86-64 one's Info.plist names the lower minimum system, 10.13).
foreach(bundle formats/vst2/Vantorelle.vst formats/clap/Vantorelle.clap vst3/Vantorelle.vst3)
  get_filename_component(name ${bundle} NAME)
  set(binary Contents/MacOS/Vantorelle)
  foreach(slice ${X86_64} ${ARM64})
    if(NOT EXISTS ${slice}/${bundle}/${binary})
      message(FATAL_ERROR "${slice}/${bundle}/${binary} is missing: build that slice first")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${OUT}/${name})
  file(COPY ${X86_64}/${bundle} DESTINATION ${OUT})
  execute_process(COMMAND /usr/lib/llvm-14/bin/llvm-lipo -create ${X86_64}/${bundle}/${binary}
                          ${ARM64}/${bundle}/${binary} -output ${OUT}/${name}/${binary}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
