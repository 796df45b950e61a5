-- Loads Quorvex (VST3) into a headless Ardour session on the dummy backend,
-- plays one note into it and reads the track's peak meter.
--
-- Usage: ardour7-lua render_note.lua SESSION_DIR [require-signal]
-- Exit status: 0 when the plug-in loaded (and, with "require-signal", when the
-- meter showed signal); 1 otherwise.

local session_dir = arg[1]
local require_signal = (arg[2] == "require-signal")
if not session_dir then
	print("usage: render_note.lua SESSION_DIR [require-signal]")
	os.exit(1)
end

local function fail(msg)
	print("FAIL: " .. msg)
	if Session then close_session() end
	os.exit(1)
end

-- Ardour lists VST3 plug-ins only from the cache files its scanner wrote.
if not AudioEngine:set_backend("None (Dummy)", "", "") then
	fail("dummy backend not available")
end
if AudioEngine:start(false) ~= 0 then
	fail("engine did not start")
end

local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
	if p.type == ARDOUR.PluginType.VST3 and p.name == "Quorvex" then
		info = p
		break
	end
end
if not info then
	fail("Quorvex not among the VST3 plug-ins Ardour knows (was the scanner run?)")
end
print("found: " .. info.name .. " by " .. info.creator .. " uid " .. info.unique_id)

local s = create_session(session_dir, "render_note", 48000)
if not s then fail("could not create a session in " .. session_dir) end

-- The track's MIDI input stays unconnected so only our note reaches the synth.
local tracks = Session:new_midi_track(
	ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
	ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
	true, info, nil, nil, 1, "Quorvex",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
if tracks:size() ~= 1 then fail("no MIDI track was created") end
local track = tracks:front()

local insert = track:the_instrument():to_insert()
if insert:isnil() then fail("the track has no instrument insert") end
local plugin = insert:plugin(0)
if plugin:isnil() then fail("the instrument insert holds no plug-in") end
print("loaded: " .. plugin:name() .. " (" .. insert:name() .. ")")

-- Read the meter before the fader so the track's gain cannot hide anything.
track:set_meter_point(ARDOUR.MeterPoint.MeterPreFader, false)
local meter = track:peak_meter()
meter:set_meter_type(ARDOUR.MeterType.MeterPeak)

local parser = ARDOUR.RawMidiParser()
local function send(...)
	for _, b in ipairs({ ... }) do
		if parser:process_byte(b) then
			insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
		end
	end
end

-- The meter lists its MIDI channels first; only the audio ones are in dBFS.
local first_audio = meter:input_streams():n_midi()
local last_audio = first_audio + meter:input_streams():n_audio() - 1
if last_audio < first_audio then fail("the track's meter has no audio channel") end

local function loudest(ms)
	local peak = -math.huge
	for _ = 1, ms / 10 do
		ARDOUR.LuaAPI.usleep(10000)
		for c = first_audio, last_audio do
			local l = meter:meter_level(c, ARDOUR.MeterType.MeterPeak)
			if l > peak then peak = l end
		end
	end
	return peak
end

local before = loudest(200)
send(0x90, 60, 100) -- middle C, note on
local held = loudest(1000)
send(0x80, 60, 0)
local released = loudest(300)

print(string.format("peak before note: %.1f dBFS, while held: %.1f dBFS, after release: %.1f dBFS",
	before, held, released))
local has_signal = held > -90
print(has_signal and "signal: yes" or "signal: none (meter reads silence)")

close_session()
if require_signal and not has_signal then fail("no signal while the note was held") end
print("OK")
os.exit(0)
