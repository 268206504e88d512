/* A node written in C against nodes/hvnode.h: registers, reports one line
 * and waits for the launcher's close request. Exit codes: 0 closed as
 * asked, 1 the launcher went away, 2 bad arguments, 3 the library did not
 * do what its header promises. */
#include "nodes/hvnode.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    hvnode_args args;
    char err[256];
    if (hvnode_parse_args(argc, argv, &args, err, sizeof err) != HVNODE_OK) {
        fprintf(stderr, "CNODE: %s\n", err);
        return 2;
    }
    hvnode* n = hvnode_open(args.link, (unsigned short)args.node, err, sizeof err);
    if (!n) {
        fprintf(stderr, "CNODE: %s\n", err);
        return 1;
    }
    char text[300];
    memset(text, 'x', 256);
    text[256] = '\0';
    if (hvnode_register(n) != HVNODE_OK || hvnode_send(n, HVNODE_CAPTION, "C node") != HVNODE_OK) {
        hvnode_close(n);
        return 1;
    }
    if (hvnode_send(n, HVNODE_LOG, text) != HVNODE_ETOOLONG) {
        hvnode_close(n);
        return 3;
    }
    text[255] = '\0';
    if (hvnode_send(n, HVNODE_LOG, text) != HVNODE_OK) {
        hvnode_close(n);
        return 1;
    }
    int code = 1;
    for (;;) {
        hvnode_message msg;
        if (hvnode_poll(n, 1000, &msg) == 1) {
            if (msg.id == HVNODE_CLOSE_NODE) {
                code = msg.from == 0xFFFF ? 0 : 3;
                break;
            }
        } else if (!hvnode_link_alive(n)) {
            break;
        }
    }
    hvnode_close(n);
    return code;
}
