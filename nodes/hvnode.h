/* The node client library: what a node program needs to talk to the
 * launcher over the node channel (docs/node-channel.md).
 *
 * A node opens its endpoint (its own addressable window handle), registers
 * that handle with the launcher, sends NodeTalk messages to the launcher's
 * handle (LINK=), and polls for the messages the launcher sends, of which
 * the only one is NT_CloseNode. Usable from C and C++; one hvnode is used by
 * one thread.
 */
#ifndef HV_NODES_HVNODE_H
#define HV_NODES_HVNODE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message ids. */
enum {
    HVNODE_CLOSE_NODE = 0,
    HVNODE_LINK_TO = 1,
    HVNODE_LOG = 2,
    HVNODE_CAPTION = 3,
    HVNODE_TASKS = 4,
    HVNODE_START_TIME = 5,
    HVNODE_STOP_TIME = 6,
    HVNODE_START_LOG = 7,
    HVNODE_STOP_LOG = 8,
    HVNODE_NEW_CALL = 9,
    HVNODE_REGISTER = 10,
    HVNODE_BEAT = 11
};

/* Results. */
enum {
    HVNODE_OK = 0,
    HVNODE_ENOLINK = -1,   /* nobody listens at the LINK handle (the launcher is gone) */
    HVNODE_ETIMEDOUT = -2, /* the launcher did not answer in time */
    HVNODE_ETOOLONG = -3,  /* the text is longer than 255 characters, or holds a zero byte */
    HVNODE_EFAIL = -4,     /* any other failure; hvnode_error() says why */
    HVNODE_EARGS = -5,     /* the command line is not a node's */
    HVNODE_ECLOSED = -6    /* the launcher closed the connection without answering: it is gone (or
                            * ending), and the message may not have been handled */
};

#define HVNODE_MAX_TEXT 255

/* What the launcher passes on the command line:
 *   HVSRV <number>=<SECTION> LINK=<XXXX> CFG=<dir>/                        */
typedef struct hvnode_args {
    int node;                /* the node number, 1 to 32 */
    char number_text[16];    /* the number as written ("03"); of a longer one, its last 15 digits */
    char section[256];       /* the node's section of HV_CFG.INI, upper case */
    unsigned short link;     /* the launcher's window handle */
    char cfg[4096];          /* the configuration home, as given (may be empty) */
} hvnode_args;

/* Reads argv[1..argc-1]. Returns HVNODE_OK, or HVNODE_EARGS with the reason
 * in errbuf (when errbuf is not NULL). */
int hvnode_parse_args(int argc, char** argv, hvnode_args* args, char* errbuf, size_t errlen);

typedef struct hvnode_message {
    unsigned short id;        /* message id (HVNODE_CLOSE_NODE, ...) */
    unsigned short from;      /* the sender's node number; 0xFFFF is the launcher */
    char text[HVNODE_MAX_TEXT + 1]; /* zero-terminated */
} hvnode_message;

typedef struct hvnode hvnode;

/* Opens the node's endpoint at a free window handle. `link` is the
 * launcher's handle, `node` this node's number (sent with every message).
 * Returns NULL on failure, with the reason in errbuf (when not NULL). */
hvnode* hvnode_open(unsigned short link, unsigned short node, char* errbuf, size_t errlen);

/* Closes the endpoint (its socket is removed) and frees the node. */
void hvnode_close(hvnode* n);

/* The node's own window handle, as NT_Register carries it. */
unsigned short hvnode_handle(const hvnode* n);

/* Readable whenever hvnode_poll has something to serve (for a program that
 * waits on several descriptors itself). */
int hvnode_fd(const hvnode* n);

/* How long a send waits for the launcher's answer; 5000 ms unless set. */
void hvnode_set_timeout(hvnode* n, int ms);

/* Sends one message to the launcher and waits for its answer. While it waits,
 * messages for this node are received (hvnode_poll returns them).
 * HVNODE_OK: the launcher has handled the message. HVNODE_ECLOSED: the
 * launcher closed the connection instead of answering; it may not have
 * handled the message (see hvnode_link_alive for whether it is still there). */
int hvnode_send(hvnode* n, unsigned short id, const char* text);

/* NT_Register with this node's handle in four upper-case hexadecimal digits. */
int hvnode_register(hvnode* n);

/* Waits up to timeout_ms (negative: without limit) for a message to this
 * node. Returns 1 with *msg filled, 0 when none came in time. */
int hvnode_poll(hvnode* n, int timeout_ms, hvnode_message* msg);

/* 1 while a program listens at the LINK handle, else 0. */
int hvnode_link_alive(hvnode* n);

/* The reason of the last failure of this node's calls. */
const char* hvnode_error(const hvnode* n);

#ifdef __cplusplus
}
#endif

#endif
