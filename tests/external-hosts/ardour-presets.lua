-- Run by ardour7-lua: a session on the Dummy backend, one stereo track with the VST3, whose
-- presets Ardour lists are loaded one after another; each time the values Ardour's controls show
-- are compared with the preset's (TARVEN_EXPECTED: "name|id|plain value" lines). Then Ardour saves
-- a user preset, another preset is loaded, and the user preset brings the first one's values back.
local folder = os.getenv ("TARVEN_SESSION")

local expected = {}
for line in io.lines (os.getenv ("TARVEN_EXPECTED")) do
    local name, id, value = line:match ("^(.-)|(%w+)|(.*)$")
    expected[name] = expected[name] or {}
    expected[name][id] = assert (tonumber (value), line)
end

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (create_session (folder, "presets", 48000), "cannot create a session")

local track = Session:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (Session, "Tarven Holm", ARDOUR.PluginType.VST3, "")
assert (not processor:isnil (), "the plug-in cannot be instantiated")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in cannot be inserted")
local plugin = processor:to_insert ():plugin (0)

local function check (name)
    common.check_shown (processor, expected[name], name)
end

-- Each load's time is printed (microseconds), for the record: a freeze is what the test's time
-- limit catches.
local slowest = 0
local function load (uri, label)
    print ("loading", label)
    io.stdout:flush ()   -- the last line shows which load did not return
    local start = ARDOUR.LuaAPI.monotonic_time ()
    assert (plugin:load_preset (plugin:preset_by_uri (uri)), "Ardour could not load " .. label)
    local took = ARDOUR.LuaAPI.monotonic_time () - start
    slowest = math.max (slowest, took)
    print ("loaded in", took, "us")
end

local listed = {}
local loaded = 0
for p in plugin:get_info ():get_presets (false):iter () do
    if expected[p.label] then
        listed[#listed + 1] = p.uri
        load (p.uri, p.label)
        check (p.label)
        loaded = loaded + 1
    end
end
print ("loaded", loaded, "factory presets, the slowest in", slowest, "us")

-- A preset Ardour writes itself (a .vstpreset in the user's folder), from the first preset's values.
assert (#listed >= 2, "too few presets listed")
local first = plugin:preset_by_uri (listed[1]).label
load (listed[1], first)
local saved = plugin:save_preset ("Tarven Holm User Test")
assert (saved.valid, "Ardour could not save a preset")
load (listed[2], plugin:preset_by_uri (listed[2]).label)
load (saved.uri, saved.label)
check (first)
print ("loaded the user preset")

plugin, processor, track = nil, nil, nil
collectgarbage ()
close_session ()
print ("done")
