# The scenarios every VST 3 module plays: each golden one (seed N for gN)
# checked against its golden output, except g06, which sets values outside
# 0..1 that a VST 3 host cannot send (the plug-in clamps them): it must give
# what the VST 2.4 build gives for the clamped values. v01 puts many
# parameter points inside blocks.
# vst3_scenarios rows: name | scenario | the scenario whose VST 2.4 behaviour
# is expected | seed | golden output
set(vst3_data ${PROJECT_SOURCE_DIR}/tests/data/vst3)
set(vst3_scenarios)
file(GLOB golden_scenarios ${VANTORELLE_GOLDEN_DIR}/g*.scn)
foreach(scenario ${golden_scenarios})
  get_filename_component(name ${scenario} NAME_WE)
  string(REGEX REPLACE "^g0*([0-9]+)-.*" "\\1" seed ${name})
  if(name MATCHES "^g06-")
    list(APPEND vst3_scenarios "${name}|${scenario}|${vst3_data}/v06-clamped.scn|${seed}|")
  else()
    string(REGEX REPLACE "\\.scn$" ".out" golden ${scenario})
    list(APPEND vst3_scenarios "${name}|${scenario}|${scenario}|${seed}|${golden}")
  endif()
endforeach()
list(APPEND vst3_scenarios "v01-points|${vst3_data}/v01-points.scn|${vst3_data}/v01-points.scn|3|")
