-- Run by ardour7-lua, once for each case: Ardour renders a file through the plug-in (format
-- TARVEN_FORMAT) and the result is compared with our own render of the same settings.
--
-- Headless Ardour cannot import a file, hence two steps:
--  1. a new session with one stereo track; bouncing the (silent) track makes a stereo region,
--     whose two sources are then pointed at the input file's channels in the session file.
--     The plug-in goes in and gets its parameters while the engine runs; the state is saved.
--  2. the session is loaded again, so the plug-in is prepared at the saved values, and Ardour
--     bounces the track through it: its offline processing path, in blocks of its own size,
--     with the host's latency compensation (a plug-in reporting a wrong latency comes out
--     shifted). The bounce is compared with the reference sample for sample, without any shift.
--     (Not a session export: Ardour 7's headless export corrupts its own heap now and then, with
--     no plug-in on the track at all.)
--
-- Environment: TARVEN_FORMAT (VST3 or LV2), TARVEN_SESSION (a new folder), TARVEN_INPUT (the
-- stereo WAV), TARVEN_SETTINGS (the render tool's options, "--character tape --tone -0.5"),
-- TARVEN_REFERENCE (the tool's render of the input with them), TARVEN_TOLERANCE.
--
-- With TARVEN_SWITCH ("delta on 1.5": an option of TARVEN_SETTINGS, its new value, a time in
-- seconds) that parameter is automated instead: the settings' value from the start, the new one
-- from that time, and TARVEN_REFERENCE_AFTER is the tool's render with the new value throughout.
-- The bounce must match TARVEN_REFERENCE until it leaves it within one of Ardour's blocks of that
-- time, and from the end of the plug-in's 20 ms switching fade be nearer the second render than
-- the first in every 10 ms. A switch's lane must be discrete (steps) as Ardour makes it by
-- itself; Ardour 7 has no such lane for a parameter of more than two values, so a choice's lane is
-- set to discrete here as its user would.

local format = os.getenv ("TARVEN_FORMAT")
local folder = os.getenv ("TARVEN_SESSION")
local input = os.getenv ("TARVEN_INPUT")
local settings = os.getenv ("TARVEN_SETTINGS")
local reference = os.getenv ("TARVEN_REFERENCE")
local tolerance = tonumber (os.getenv ("TARVEN_TOLERANCE"))
local switch = os.getenv ("TARVEN_SWITCH")
local reference_after = os.getenv ("TARVEN_REFERENCE_AFTER")
local rate = 48000
local snapshot = "render"
local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local id = format == "LV2" and "https://quellbrook.audio/plugins/tarven-holm" or "Tarven Holm"

-- The tool's options as the plug-in's parameters: label, plain range, names of choices.
local options = {
    drive = { "Drive", 0, 1 },
    character = { "Character", 0, 3, { tube = 0, tape = 1, iron = 2, sizzle = 3 } },
    tubetype = { "Tube Type", 0, 1, { triode = 0, pentode = 1 } },
    tapespeed = { "Tape Speed", 0, 1, { ["15"] = 0, ["30"] = 1 } },
    tone = { "Tone", -1, 1 },
    mix = { "Mix", 0, 1 },
    output = { "Output", -18, 12 },
    delta = { "Delta", 0, 1, { off = 0, on = 1 } },
}

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "ardour-common.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)

-- The VST3 takes normalised values, the LV2 (patch properties) plain ones.
local function parameter_value (option, text)
    local o = assert (options[option], "unknown option --" .. option)
    local value = o[4] and o[4][text] or tonumber (text)
    assert (value, "bad value for --" .. option .. ": " .. text)
    if format == "VST3" then value = (value - o[2]) / (o[3] - o[2]) end
    return o[1], value
end

local function set_parameters (processor)
    local wanted = {}
    for option, text in settings:gmatch ("%-%-(%w+)%s+(%S+)") do
        local label, value = parameter_value (option, text)
        wanted[label] = value
    end
    local auto = processor:to_automatable ()
    for p in auto:all_automatable_params ():iter () do
        local control = auto:automation_control (p, false)
        local value = wanted[control:desc ().label]
        if value then
            control:set_value (value, PBD.GroupControlDisposition.NoGroup)
            wanted[control:desc ().label] = nil
        end
    end
    assert (next (wanted) == nil, "Ardour shows no parameter " .. tostring (next (wanted)))
end

-- TARVEN_SWITCH as automation: the lane's first point at the start, the second at the time.
local function automate_switch (processor)
    local option, text, seconds = switch:match ("^(%w+)%s+(%S+)%s+(%S+)$")
    assert (option, "bad TARVEN_SWITCH: " .. switch)
    local label, after = parameter_value (option, text)
    local before = select (2, parameter_value (option, assert (settings:match ("%-%-" .. option .. "%s+(%S+)"), "TARVEN_SETTINGS lacks --" .. option)))
    local auto = processor:to_automatable ()
    for p in auto:all_automatable_params ():iter () do
        local control = auto:automation_control (p, false)
        if control:desc ().label == label then
            local list = control:alist ()
            -- 0: Evoral::ControlList::Discrete, the lane drawn and played as steps
            local steps = list:interpolation () == 0
            print ("lane:", label, "toggled", control:desc ().toggled, "steps", steps)
            if options[option][4].on ~= nil then
                assert (control:desc ().toggled and steps, "Ardour does not make " .. label .. " a switch with a lane of steps")
            else
                list:set_interpolation (0)
            end
            list:add (Temporal.timepos_t (0), before, false, false)
            list:add (Temporal.timepos_t (math.floor (tonumber (seconds) * rate)), after, false, false)
            control:set_automation_state (ARDOUR.AutoState.Play)
            return
        end
    end
    error ("Ardour shows no parameter " .. label)
end

-- 1. the track, its region, the plug-in and its parameters
assert (create_session (folder, snapshot, 48000), "cannot create a session")
local dry = common.read_file (input)
local length = #dry[1]
local track, sources = common.placeholder_track (length)

local processor = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
assert (not processor:isnil (), "the plug-in cannot be instantiated")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in cannot be inserted")
set_parameters (processor)
if switch then automate_switch (processor) end
-- New values reach the plug-in in its process calls (the LV2's as patch messages): let some
-- pass so that the saved state holds them.
ARDOUR.LuaAPI.wait_for_process_callback (20, 5000)
Session:save_state ("", false, false, false, false, false)
-- Ardour objects that Lua still holds must go before their session: collected after
-- close_session, they are destroyed against a session that is gone (valgrind: reads of freed
-- memory in IO and Stripable destructors, and now and then a double free).
processor, track = nil, nil
collectgarbage ()
close_session ()
common.point_sources_at (folder .. "/" .. snapshot .. ".ardour", sources, input)

-- 2. Ardour renders
assert (load_session (folder, snapshot), "cannot load the session again")
track = Session:route_by_name ("fx"):to_track ()
processor = track:nth_plugin (0)
assert (not processor:isnil (), "the plug-in is missing after loading")
ARDOUR.LuaAPI.wait_for_process_callback (20, 5000)
local auto = processor:to_automatable ()
for p in auto:all_automatable_params ():iter () do
    local control = auto:automation_control (p, false)
    print ("parameter", control:desc ().label, control:get_value ())
end
print ("latency", processor:signal_latency ())

local ours = common.read_file (reference)
assert (#ours[1] == length, "the reference has another length than the input")
local failed = false
local function compare (what, channel_of)
    local worst, change = 0, 0
    for c = 1, 2 do
        local theirs = channel_of (c)
        assert (#theirs >= length, what .. ": short by " .. (length - #theirs) .. " samples")
        for i = 1, length do
            worst = math.max (worst, math.abs (theirs[i] - ours[c][i]))
            change = math.max (change, math.abs (theirs[i] - dry[c][i]))
        end
    end
    -- A plug-in left out or bypassed would pass its input through.
    local ok = worst <= tolerance and change > 0.01
    print (string.format ("%s: max difference %.3g, max change from the input %.3g%s",
                          what, worst, change, ok and "" or "  <- FAILED"))
    failed = failed or not ok
end

-- The bounce against both renders: where it leaves the first, and whether it is then the second.
local function compare_switch (theirs, block)
    local after = common.read_file (reference_after)
    local at = math.floor (tonumber (switch:match ("(%S+)$")) * rate)
    local fade = math.floor (0.02 * rate)
    local left = nil
    for i = 1, length do
        for c = 1, 2 do
            if math.abs (theirs[c][i] - ours[c][i]) > tolerance then left = left or i - 1 end
        end
        if left then break end
    end
    local window, wrong = math.floor (0.01 * rate), 0
    local from = (left or at) + fade
    for w = from, length - window, window do
        local to_first, to_second = 0, 0
        for i = w + 1, w + window do
            for c = 1, 2 do
                to_first = to_first + (theirs[c][i] - ours[c][i]) ^ 2
                to_second = to_second + (theirs[c][i] - after[c][i]) ^ 2
            end
        end
        if to_second > to_first then
            wrong = wrong + 1
            print (string.format ("  window at %d: %.3g from the first render, %.3g from the second", w, math.sqrt (to_first), math.sqrt (to_second)))
        end
    end
    local ok = left ~= nil and math.abs (left - at) < block and wrong == 0
    print (string.format ("switch: wanted at sample %d, leaves the first render at %s (block %d), %d windows of 10 ms after it not nearer the second%s",
                          at, tostring (left), block, wrong, ok and "" or "  <- FAILED"))
    failed = failed or not ok
end

local theirs = common.bounce (track, length)
if switch then
    -- Ardour bounces in blocks of 8192 samples (Session::bounce_chunk_size). It splits them at an
    -- LV2 parameter's automation (the change lands at its time less the latency); a VST3 gets the
    -- change at the start of the block it falls in (the same with JUCE's wrapper taking changes
    -- at their sample offsets: Ardour gives none).
    compare_switch (theirs, 8192)
else
    compare ("bounce", function (c) return theirs[c] end)
end

theirs, auto, processor, track = nil, nil, nil, nil
collectgarbage ()
close_session ()
assert (not failed, "Ardour's render does not match ours")
print ("done")
