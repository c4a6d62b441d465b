// GStreamer set up once, with the plugin of this build loaded.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>

// GStreamer and GLib keep their type system, registry and plugin state for
// the life of the process: in a LeakSanitizer build those are no leaks of
// ours. Built into the binary, so that the listing of the tests (which the
// build runs) passes too.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0\n"
         "leak:libgobject-2.0\n"
         "leak:libgstreamer-1.0\n"
         "leak:libgstbase-1.0\n"
         "leak:libgstpbutils-1.0\n"
         "leak:libgstvideo-1.0\n"
         "leak:libgstaudio-1.0\n"
         "leak:libgstapp-1.0\n"
         "leak:libgstcoreelements\n"
         "leak:libgsttypefindfunctions\n"
         "leak:libgstplayback\n"
         "leak:libgstlibav\n"
         "leak:libavcodec\n"
         "leak:libgstvideoparsersbad\n"
         "leak:libgstvideoconvertscale\n"
         "leak:libgstautodetect\n"
         "leak:libdl\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gst_init(&argc, &argv);
  GError* err = nullptr;
  GstPlugin* plugin = gst_plugin_load_file(FRAMESIFT_GST_PLUGIN, &err);
  if (!plugin) {
    std::fprintf(stderr, "cannot load %s: %s\n", FRAMESIFT_GST_PLUGIN, err ? err->message : "?");
    return 1;
  }
  gst_object_unref(plugin);
  int r = RUN_ALL_TESTS();
  gst_deinit();
  return r;
}
