-- Shared by the ardour7-lua scripts (loaded with dofile; returns its functions): the plug-in's
-- controls as Ardour shows them, and rendering a file through it. Headless Ardour cannot import a
-- file: a track's silent bounce makes a stereo region whose two sources are then pointed at an
-- input file's channels in the session file, and the session is loaded again.
local common = {}

-- Each parameter as Ardour labels it, with its plain range: the VST3's controls show normalised values.
common.parameters = {
    drive = { "Drive", 0, 1 },
    character = { "Character", 0, 3 },
    tubetype = { "Tube Type", 0, 1 },
    tapespeed = { "Tape Speed", 0, 1 },
    tone = { "Tone", -1, 1 },
    mix = { "Mix", 0, 1 },
    output = { "Output", -18, 12 },
    autogain = { "Auto Gain", 0, 1 },
    delta = { "Delta", 0, 1 },
}

-- What Ardour's generic controls of a VST3 show, by label: its automation controls, which read
-- the plug-in.
function common.shown (processor)
    local values = {}
    local auto = processor:to_automatable ()
    for p in auto:all_automatable_params ():iter () do
        local control = auto:automation_control (p, false)
        values[control:desc ().label] = control:get_value ()
    end
    return values
end

-- Prints a "mismatch" line for each parameter whose control does not show its plain value in
-- wanted (id -> value); returns how many.
function common.check_shown (processor, wanted, what)
    local values = common.shown (processor)
    local wrong = 0
    for id, plain in pairs (wanted) do
        local p = assert (common.parameters[id], "unknown parameter " .. id)
        local want = (plain - p[2]) / (p[3] - p[2])
        local got = values[p[1]]
        if got == nil or math.abs (got - want) > 1e-4 then
            print ("mismatch", what, p[1], got, want)
            wrong = wrong + 1
        end
    end
    return wrong
end

-- Samples 1..n of one channel of an Ardour readable.
function common.read_channel (readable, channel, n)
    local chunk = 8192
    local mem = ARDOUR.DSP.DspShm (chunk)
    local out = {}
    local pos = 0
    while pos < n do
        local got = readable:read (mem:to_float (0), pos, math.min (chunk, n - pos), channel)
        assert (got > 0, "short read")
        local data = mem:to_float (0):array ()
        for i = 1, got do out[pos + i] = data[i] end
        pos = pos + got
    end
    return out
end

-- A file as Ardour reads it: one table of samples per channel.
function common.read_file (path)
    -- (Ardour aborts on a file it cannot open)
    assert (io.open (path, "r"), "no file " .. path):close ()
    local channels = {}
    for r in ARDOUR.Readable.load (Session, path):iter () do
        channels[#channels + 1] = common.read_channel (r, 0, r:readable_length ())
    end
    assert (#channels == 2, path .. " is not a stereo file Ardour can read")
    return channels
end

-- A stereo track "fx" holding a placeholder region of length samples from its start, without
-- Ardour's default fades of 64 samples (not part of the input). Returns the track and the names
-- of the region's two sources, for point_sources_at once the session is saved and closed.
function common.placeholder_track (length)
    local track = Session:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, "input")
    assert (not region:isnil (), "cannot make the placeholder region")
    local sources = {}
    for s in region:master_sources ():iter () do sources[#sources + 1] = s:to_filesource ():path ():match ("[^/]+$") end
    assert (#sources == 2, "the placeholder region is not stereo")
    local playlist = track:playlist ()
    playlist:add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
    for r in playlist:region_list ():iter () do
        r:to_audioregion ():set_fade_in_active (false)
        r:to_audioregion ():set_fade_out_active (false)
    end
    return track, sources
end

-- Session file: each placeholder source becomes one channel of the input file.
function common.point_sources_at (file, names, path)
    local f = assert (io.open (file, "r"))
    local xml = f:read ("a")
    f:close ()
    for channel, name in ipairs (names) do
        local replaced
        xml, replaced = xml:gsub ('<Source name="' .. name:gsub ("%p", "%%%0") .. '"(.-)channel="0"', function (middle)
            return '<Source name="' .. path .. '"' .. middle .. 'channel="' .. (channel - 1) .. '"'
        end)
        assert (replaced == 1, "no source " .. name .. " in the session file")
    end
    f = assert (io.open (file, "w"))
    f:write (xml)
    f:close ()
end

-- The track bounced through its plug-ins from its start: Ardour's offline processing path, in
-- blocks of its own size, with its latency compensation. One table of samples per channel.
function common.bounce (track, length)
    local bounced = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, "output")
    assert (not bounced:isnil (), "the bounce failed")
    local readable = bounced:to_audioregion ():to_readable ()
    local out = {}
    for c = 1, 2 do out[c] = common.read_channel (readable, c - 1, readable:readable_length ()) end
    return out
end

return common
