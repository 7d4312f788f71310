-- Vantorelle.lv2 in Ardour 7, headless (ardour7-lua): record two and a half
-- seconds of white noise from the dummy backend, add the plug-in to the
-- track, list its controls as Ardour reads them, set two of them and bounce
-- the region through it. (Noise and a dry share keep every input and output
-- sample away from exact zero, where the guard and the dither would bring
-- in the generators, whose seeds depend on the host's use of rand.) Run by ardour_bounce.sh, which compares the bounce
-- with lv2apply's rendering of the same recording.
local dir = arg[1] or "/tmp/vantorelle-ardour"
local be = AudioEngine:set_backend("None (Dummy)", "", "")
be:set_device_name("Uniform White Noise")
be:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "engine")
assert(create_session(dir .. "/session", "session", 48000), "session")

for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.unique_id == "urn:fenwhistle:vantorelle" then
    print("listed:", p.name, "by", p.creator, "category", p.category, "type", p.type)
  end
end

local track = Session:new_audio_track(2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
track:input():disconnect_all(nil)
track:input():audio(0):connect("system:capture_1")
track:input():audio(1):connect("system:capture_2")
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2500000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
Session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)

local region = nil
for r in track:playlist():region_list():iter() do region = r end
assert(region, "nothing recorded")
print("recorded:", region:name(), region:length():samples(), "samples",
      region:source(0):to_filesource():path())

local proc = ARDOUR.LuaAPI.new_plugin(Session, "urn:fenwhistle:vantorelle", ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "plugin not created")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "not added")
local plug = proc:to_insert():plugin(0)
print("instance:", plug:name(), plug:unique_id(), plug:maker())
local control = 0
for i = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(i) and plug:parameter_is_input(i) then
    local _, pd = plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = pd[2]
    print(string.format("  port %d %-8s %s range %g..%g default %g integer %s now %g", i,
          plug:parameter_label(i), d.label, d.lower, d.upper, d.normal, tostring(d.integer_step),
          ARDOUR.LuaAPI.get_processor_param(proc, control, true)))
    control = control + 1
  end
end
-- RT60 step 2 and Dry/Wet 0.75 (controls are counted from 0 over the
-- control ports).
ARDOUR.LuaAPI.set_processor_param(proc, 0, 2)
ARDOUR.LuaAPI.set_processor_param(proc, 5, 0.75)
print("set: RT60", (ARDOUR.LuaAPI.get_processor_param(proc, 0, true)),
      "Dry/Wet", (ARDOUR.LuaAPI.get_processor_param(proc, 5, true)))

-- Regions fade in and out over a few samples by default: off, so that the
-- bounce reads the recording as it is.
region:to_audioregion():set_fade_in_active(false)
region:to_audioregion():set_fade_out_active(false)
local from, to = region:position():samples(), (region:position() + region:length()):samples()
local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, "")
assert(not bounced:isnil(), "bounce failed")
for c = 0, 1 do
  print("dry:", region:source(c):to_filesource():path())
  print("bounced:", bounced:source(c):to_filesource():path())
end
Session:save_state("", false, false, false, false, false)
close_session()
