/* Watches the X clipboard for bench/capture: prints one line per change of owner, the wall
 * clock in milliseconds since the epoch when the change was announced, then the new text as a
 * JSON string ("null" when it holds none). A line "clear" on standard input makes the watcher
 * own the clipboard with an empty text, so that the next copy is a change of owner. Event-driven,
 * so that the benchmark's stopwatch does not poll and takes no CPU from the application. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/time.h>

static void print_json_string(const char* text) {
  if (!text) {
    fputs("null", stdout);
    return;
  }
  putchar('"');
  for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
    if (*c == '"' || *c == '\\') {
      printf("\\%c", *c);
    } else if (*c < 0x20) {
      printf("\\u%04x", *c);
    } else {
      putchar(*c);
    }
  }
  putchar('"');
}

static void on_text(GtkClipboard* clipboard, const gchar* text, gpointer data) {
  (void)clipboard;
  long long* when = data;
  printf("%lld ", *when);
  print_json_string(text);
  putchar('\n');
  fflush(stdout);
  g_free(when);
}

static void on_owner_change(GtkClipboard* clipboard, GdkEvent* event, gpointer data) {
  (void)event;
  (void)data;
  struct timeval now;
  gettimeofday(&now, NULL);
  long long* when = g_new(long long, 1);
  *when = (long long)now.tv_sec * 1000 + now.tv_usec / 1000;
  gtk_clipboard_request_text(clipboard, on_text, when);
}

static gboolean on_command(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition;
  gchar* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (g_str_has_prefix(line, "clear")) gtk_clipboard_set_text(data, "", 0);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fputs("clipboard_watch: cannot open the display\n", stderr);
    return 1;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  g_signal_connect(clipboard, "owner-change", G_CALLBACK(on_owner_change), NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_command, clipboard);
  puts("ready");
  fflush(stdout);
  gtk_main();
  return 0;
}
