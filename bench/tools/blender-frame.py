# The other side of bench/compare-blender.sh, run inside the reference
# program:  blender -b --factory-startup --python blender-frame.py -- \
#               OUT.png WIDTH HEIGHT FRAMES FONT.ttf
# An empty scene gets "Glyphex" in the given font as an extruded, bevelled
# text object, 90 % of the picture's width, in front of a wall plane, seen by
# an orthographic camera and lit by a spot; the Workbench engine renders it
# with its studio light and its cast shadow, without anti-aliasing, on a
# transparent film. One frame renders untimed (shaders, mesh), then FRAMES
# frames are timed inside the process; each prints "frame WALL_MS CPU_MS"
# (CPU time of the whole process, every thread). The last frame is written
# to OUT.png after the timing.
import math
import sys
import time

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
out, width, height, frames, font_path = args[0], int(args[1]), int(args[2]), int(args[3]), args[4]

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj, do_unlink=True)
scene = bpy.context.scene
collection = scene.collection

curve = bpy.data.curves.new("Glyphex", "FONT")
curve.body = "Glyphex"
curve.font = bpy.data.fonts.load(font_path)
curve.align_x = "CENTER"
curve.align_y = "CENTER"
curve.size = 1.0
curve.extrude = 0.08
curve.bevel_depth = 0.02
curve.bevel_resolution = 2
text = bpy.data.objects.new("Glyphex", curve)
collection.objects.link(text)
material = bpy.data.materials.new("Gold")
material.diffuse_color = (0.85, 0.62, 0.2, 1.0)
material.metallic = 0.3
material.roughness = 0.35
curve.materials.append(material)

bpy.context.view_layer.update()
text_width = text.dimensions.x

bpy.ops.mesh.primitive_plane_add(size=2.0 * text_width, location=(0.0, 0.0, -0.15))

camera_data = bpy.data.cameras.new("Camera")
camera_data.type = "ORTHO"
camera_data.ortho_scale = text_width / 0.9
camera = bpy.data.objects.new("Camera", camera_data)
camera.location = (0.0, 0.0, 10.0)
collection.objects.link(camera)
scene.camera = camera

spot_data = bpy.data.lights.new("Spot1", "SPOT")
spot_data.energy = 1000.0
spot_data.spot_size = math.radians(60.0)
spot = bpy.data.objects.new("Spot1", spot_data)
spot.location = (1.0, 2.0, 6.0)
collection.objects.link(spot)

scene.render.engine = "BLENDER_WORKBENCH"
scene.render.resolution_x = width
scene.render.resolution_y = height
scene.render.resolution_percentage = 100
scene.render.film_transparent = True
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGBA"
scene.display.render_aa = "OFF"
shading = scene.display.shading
shading.light = "STUDIO"
shading.color_type = "MATERIAL"
shading.show_shadows = True
shading.show_specular_highlight = True
scene.display.light_direction = (0.11, 0.55, 0.83)

bpy.ops.render.render()
for _ in range(frames):
    wall = time.perf_counter()
    cpu = time.process_time()
    bpy.ops.render.render()
    print("frame %.3f %.3f" % ((time.perf_counter() - wall) * 1000.0, (time.process_time() - cpu) * 1000.0), flush=True)
bpy.data.images["Render Result"].save_render(out)
