/* A stand-in for the ALSA sequencer where the machine has none
 * (/dev/snd/seq): Qtractor refuses to start its engine without one. Every
 * call that takes a sequencer handle succeeds doing nothing; no client or
 * port is ever found and no event ever arrives (the poll descriptor is an
 * idle pipe). MIDI does nothing; audio is untouched. Preloaded by
 * session_proof.sh only. The info-struct accessors stay the library's. */
#include <errno.h>
#include <poll.h>
#include <unistd.h>

typedef struct fake_seq snd_seq_t;
static int handle;
static int idle[2] = {-1, -1};

int snd_seq_open(snd_seq_t **seq, const char *name, int streams, int mode) {
  (void)name, (void)streams, (void)mode;
  if (idle[0] < 0 && pipe(idle) != 0) return -errno;
  *seq = (snd_seq_t *)&handle;
  return 0;
}
int snd_seq_poll_descriptors_count(snd_seq_t *seq, short events) { (void)seq, (void)events; return 1; }
int snd_seq_poll_descriptors(snd_seq_t *seq, struct pollfd *fds, unsigned space, short events) {
  (void)seq;
  if (space < 1) return 0;
  fds[0].fd = idle[0];
  fds[0].events = events;
  fds[0].revents = 0;
  return 1;
}
int snd_seq_client_id(snd_seq_t *seq) { (void)seq; return 128; }
int snd_seq_event_input(snd_seq_t *seq, void **event) { (void)seq, (void)event; return -EAGAIN; }

#define NOTHING(name, ...) int name(snd_seq_t *seq, ##__VA_ARGS__) { (void)seq; return 0; }
#define NOT_FOUND(name, ...) int name(snd_seq_t *seq, ##__VA_ARGS__) { (void)seq; return -ENOENT; }
NOTHING(snd_seq_close)
NOTHING(snd_seq_set_client_name, const char *n)
NOTHING(snd_seq_create_simple_port, const char *n, unsigned caps, unsigned type)
NOTHING(snd_seq_delete_simple_port, int port)
NOTHING(snd_seq_alloc_queue)
NOTHING(snd_seq_free_queue, int q)
NOTHING(snd_seq_control_queue, int q, int type, int value, void *ev)
NOTHING(snd_seq_drain_output)
NOTHING(snd_seq_drop_input)
NOTHING(snd_seq_drop_output)
NOTHING(snd_seq_event_input_pending, int fetch)
NOTHING(snd_seq_event_output, void *ev)
NOTHING(snd_seq_event_output_direct, void *ev)
NOTHING(snd_seq_get_port_info, int port, void *info)
NOTHING(snd_seq_set_port_info, int port, void *info)
NOTHING(snd_seq_get_queue_status, int q, void *status)
NOTHING(snd_seq_get_queue_tempo, int q, void *tempo)
NOTHING(snd_seq_set_queue_tempo, int q, void *tempo)
NOTHING(snd_seq_set_queue_timer, int q, void *timer)
NOTHING(snd_seq_remove_events, void *rm)
NOTHING(snd_seq_subscribe_port, void *sub)
NOTHING(snd_seq_unsubscribe_port, void *sub)
NOT_FOUND(snd_seq_get_any_client_info, int client, void *info)
NOT_FOUND(snd_seq_get_any_port_info, int client, int port, void *info)
NOT_FOUND(snd_seq_query_next_client, void *info)
NOT_FOUND(snd_seq_query_next_port, void *info)
NOT_FOUND(snd_seq_query_port_subscribers, void *subs)
