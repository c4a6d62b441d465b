// GStreamer set up once, with the plugin of this build loaded.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>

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
