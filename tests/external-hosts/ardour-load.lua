-- Run by ardour7-lua: a session on the Dummy backend, one stereo track, the plug-in inserted in
-- the format named by TARVEN_FORMAT (VST3 or LV2); prints what the host sees for the shell to check.
local format = os.getenv ("TARVEN_FORMAT")
local folder = os.getenv ("TARVEN_SESSION")

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (create_session (folder, "hosttest", 48000), "cannot create a session")

for info in ARDOUR.LuaAPI.list_plugins ():iter () do
    if info.name == "Tarven Holm" then print ("listed", info.type, info.unique_id) end
end

local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local id = format == "LV2" and "https://quellbrook.audio/plugins/tarven-holm" or "Tarven Holm"
local track = Session:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
assert (not processor:isnil (), "the plug-in cannot be instantiated")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in cannot be inserted")

local plugin = processor:to_insert ():plugin (0)
print ("inserted", plugin:name ())
print ("latency", processor:signal_latency ())
for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
        print ("parameter", plugin:parameter_label (i))
    end
end

-- Each automatable parameter as Ardour describes it: whether a switch, whether whole numbers only,
-- its range and default, and whether its automation lane is one of steps (Evoral's Discrete, 0).
local auto = processor:to_automatable ()
for p in auto:all_automatable_params ():iter () do
    local control = auto:automation_control (p, false)
    local d = control:desc ()
    print (string.format ("descriptor %s|%s|%s|%g|%g|%g|%s", d.label, tostring (d.toggled), tostring (d.integer_step),
                          d.lower, d.upper, d.normal, tostring (control:alist ():interpolation () == 0)))
end
auto = nil

Session:save_state ("", false, false, false, false, false)
-- Ardour objects must go before their session (collected later, they would be destroyed against
-- a session that is gone).
plugin, processor, track = nil, nil, nil
collectgarbage ()
close_session ()
print ("done")
