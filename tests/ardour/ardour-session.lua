-- Drives Ardour headless (ardour7-lua) through the pedal's presets; started by
-- ardour_preset_test.py, which writes the configuration file named by the
-- first argument and checks every line this script prints:
--   CONTROL n label lower upper enumeration steps toggled | scale points
--   PRESET label user uri
--   SET label value        a control set before a load, away from the preset
--   LOAD label ok          a preset loaded through the plug-in's preset API
--   VALUE label value      the controls after a load
--   STEP what              where the script is (the last one tells a hang)
--   EXPORT ok              the export of a short file into cfg.export_dir
--   DONE                   every step done
local cfg = dofile (arg[1])

local function emit (...)
	local fields = {}
	for i, v in ipairs ({...}) do fields[i] = tostring (v) end
	io.stdout:write (table.concat (fields, "\t"), "\n")
	io.stdout:flush ()
end

local function step (what) emit ("STEP", what) end

local plugin_type = cfg.format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

-- The control inputs, in Ardour's numbering (the n of set/get_processor_param).
local function controls (plugin)
	local list = {}
	local n = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
			local _, pd = plugin:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
			local d = pd[2]
			list[#list + 1] = { n = n, label = plugin:parameter_label (j), lower = d.lower, upper = d.upper,
			                    enumeration = d.enumeration, steps = d.integer_step, toggled = d.toggled, desc = d }
			n = n + 1
		end
	end
	return list
end

local function print_controls (list)
	for _, c in ipairs (list) do
		local points = {}
		for k, v in pairs (ARDOUR.LuaAPI.desc_scale_points (c.desc)) do
			points[#points + 1] = k .. "=" .. tostring (v)
		end
		table.sort (points)
		emit ("CONTROL", c.n, c.label, c.lower, c.upper, tostring (c.enumeration), c.steps, tostring (c.toggled),
		      table.concat (points, ";"))
	end
end

local function print_values (proc, list, tag)
	for _, c in ipairs (list) do
		emit (tag, c.label, string.format ("%.9g", ARDOUR.LuaAPI.get_processor_param (proc, c.n, true)))
	end
end

-- Sets every control named in values to a value that differs from it.
local function set_away (proc, list, values)
	for _, c in ipairs (list) do
		local target = values[c.label]
		if target ~= nil then
			local away = (math.abs (target - c.lower) > 1e-6) and c.lower or c.upper
			ARDOUR.LuaAPI.set_processor_param (proc, c.n, away)
			emit ("SET", c.label, string.format ("%.9g", away))
		end
	end
end

local function set_values (proc, list, values)
	for _, c in ipairs (list) do
		if values[c.label] ~= nil then
			ARDOUR.LuaAPI.set_processor_param (proc, c.n, values[c.label])
		end
	end
end

-- Lets the engine run a few cycles, so that values set reach the plug-in.
local function settle ()
	ARDOUR.LuaAPI.usleep (200000)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_device_name ("Sine Wave")

-- A short export of the track's input (the backend's sine) through the plug-in.
local function export ()
	step ("export")
	local e = Session:simple_export ()
	e:set_preset (cfg.export_preset)
	e:set_folder (cfg.export_dir)
	e:set_name ("take")
	e:set_range (0, cfg.export_samples)
	emit ("EXPORT", tostring (e:run_export ()))
end

if cfg.phase == "reload" then
	step ("load_session")
	assert (load_session (cfg.session_dir, cfg.session_name), "the saved session does not load")
	local track = Session:route_by_name ("Pedal")
	assert (not track:isnil (), "no track Pedal")
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	local proc = track:nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on the track")
	local list = controls (proc:to_insert ():plugin (0))
	print_values (proc, list, "VALUE")
	export ()
	step ("close")
	close_session ()
	emit ("DONE")
	return
end

step ("create_session")
assert (create_session (cfg.session_dir, cfg.session_name, 48000), "no session")
local track = Session:new_audio_track (1, 2, nil, 1, "Pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

step ("new_plugin")
local proc = ARDOUR.LuaAPI.new_plugin (Session, cfg.plugin, plugin_type, "")
assert (not proc:isnil (), "the plug-in does not load")
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
local list = controls (plugin)
print_controls (list)

local presets = {}
for p in plugin:get_info ():get_presets (false):iter () do
	emit ("PRESET", p.label, tostring (p.user), p.uri)
	presets[#presets + 1] = p
end

-- Every factory preset through the preset API, from controls set away from it.
local last = nil
for _, p in ipairs (presets) do
	local expected = cfg.presets[p.label]
	if expected then
		set_away (proc, list, expected)
		settle ()
		step ("load_preset " .. p.label)
		emit ("LOAD", p.label, tostring (plugin:load_preset (p)))
		settle ()
		print_values (proc, list, "VALUE")
		last = p
	end
end

-- A plug-in made with a preset's name.
if cfg.create_with_preset then
	step ("new_plugin with preset " .. cfg.create_with_preset)
	local other = ARDOUR.LuaAPI.new_plugin (Session, cfg.plugin, plugin_type, cfg.create_with_preset)
	assert (not other:isnil (), "the plug-in does not load with a preset")
	track:add_processor_by_index (other, 1, nil, true)
	settle ()
	emit ("CREATED", cfg.create_with_preset)
	print_values (other, list, "VALUE")
	track:remove_processor (other, nil, true)
end

-- A preset added by the user, then loaded.
step ("save_preset")
set_values (proc, list, cfg.user_values)
settle ()
local saved = plugin:save_preset (cfg.user_preset)
emit ("SAVED", cfg.user_preset, tostring (saved and saved.valid))
set_away (proc, list, cfg.user_values)
settle ()
step ("load_preset " .. cfg.user_preset)
emit ("LOAD", cfg.user_preset, tostring (plugin:load_preset (saved)))
settle ()
print_values (proc, list, "VALUE")

-- The session is saved with the last factory preset loaded.
emit ("LOAD", last.label, tostring (plugin:load_preset (last)))
settle ()
print_values (proc, list, "VALUE")
step ("save_state")
Session:save_state ("", false, false, false, false, false)
step ("close")
close_session ()
emit ("DONE")
