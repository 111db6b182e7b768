-- Run by ardour7-lua twice, in two processes, on a state the plug-in's window makes (its A/B
-- slots in use, a preset's name), which Ardour cannot make itself: it holds the state and gives
-- it back.
--
-- TARVEN_STEP=make: a new session (TARVEN_SESSION) with a stereo track of the input file
-- (TARVEN_INPUT, as ardour-common.lua puts it there) and the VST3 on it; the preset labelled
-- TARVEN_PRESET is loaded through Ardour's preset loading, the controls must show the values in
-- TARVEN_EXPECTED ("id|plain value" lines), the session is saved.
-- TARVEN_STEP=reload: the session loaded again; the controls must show the same values, the
-- track's bounce must match TARVEN_REFERENCE (the tool's render of those values) to within
-- TARVEN_TOLERANCE and not TARVEN_OTHER (the render of the slot not shown); the session is saved
-- again, with the state the plug-in gives back.
local step = os.getenv ("TARVEN_STEP")
local folder = os.getenv ("TARVEN_SESSION")
local snapshot = "state"
local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")

local expected = {}
for line in io.lines (os.getenv ("TARVEN_EXPECTED")) do
    local id, value = line:match ("^(%w+)|(.*)$")
    expected[id] = assert (tonumber (value), line)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)

local failed = false
local track, processor, sources

if step == "make" then
    assert (create_session (folder, snapshot, 48000), "cannot create a session")
    local length = #common.read_file (os.getenv ("TARVEN_INPUT"))[1]
    track, sources = common.placeholder_track (length)
    processor = ARDOUR.LuaAPI.new_plugin (Session, "Tarven Holm", ARDOUR.PluginType.VST3, "")
    assert (not processor:isnil (), "the plug-in cannot be instantiated")
    assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in cannot be inserted")

    local plugin = processor:to_insert ():plugin (0)
    local label = os.getenv ("TARVEN_PRESET")
    local preset = nil
    for p in plugin:get_info ():get_presets (false):iter () do
        if p.label == label then preset = plugin:preset_by_uri (p.uri) end
    end
    assert (preset, "Ardour does not list the preset " .. label)
    print ("loading", label)
    io.stdout:flush ()   -- the last line says so when the load does not return
    local start = ARDOUR.LuaAPI.monotonic_time ()
    assert (plugin:load_preset (preset), "Ardour could not load " .. label)
    print ("loaded in", ARDOUR.LuaAPI.monotonic_time () - start, "us")
    plugin = nil
    failed = common.check_shown (processor, expected, "after the preset") > 0
else
    assert (load_session (folder, snapshot), "cannot load the session again")
    track = Session:route_by_name ("fx"):to_track ()
    processor = track:nth_plugin (0)
    assert (not processor:isnil (), "the plug-in is missing after loading")
    failed = common.check_shown (processor, expected, "after loading the session") > 0

    local input = common.read_file (os.getenv ("TARVEN_INPUT"))
    local ours = common.read_file (os.getenv ("TARVEN_REFERENCE"))
    local other = common.read_file (os.getenv ("TARVEN_OTHER"))
    local theirs = common.bounce (track, #input[1])
    local to_ours, to_other = 0, 0
    for c = 1, 2 do
        assert (#theirs[c] >= #ours[c], "the bounce is short by " .. (#ours[c] - #theirs[c]) .. " samples")
        for i = 1, #ours[c] do
            to_ours = math.max (to_ours, math.abs (theirs[c][i] - ours[c][i]))
            to_other = math.max (to_other, math.abs (theirs[c][i] - other[c][i]))
        end
    end
    local ok = to_ours <= tonumber (os.getenv ("TARVEN_TOLERANCE")) and to_other > 0.01
    print (string.format ("bounce: max difference %.3g from the shown slot's render, %.3g from the other slot's%s",
                          to_ours, to_other, ok and "" or "  <- FAILED"))
    failed = failed or not ok
    input, ours, other, theirs = nil, nil, nil, nil
end

-- New values reach the plug-in in its process calls: let some pass before saving.
ARDOUR.LuaAPI.wait_for_process_callback (20, 5000)
Session:save_state ("", false, false, false, false, false)
-- Ardour objects that Lua still holds must go before their session (ardour-render.lua).
processor, track = nil, nil
collectgarbage ()
close_session ()
if sources then common.point_sources_at (folder .. "/" .. snapshot .. ".ardour", sources, os.getenv ("TARVEN_INPUT")) end
assert (not failed, "Ardour does not show or play the shown slot's values")
print ("done")
