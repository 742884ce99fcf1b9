"""A TCP relay through a unix socket, so that a browser on this machine
reaches a web interface that listens on 127.0.0.1 inside a private network
namespace: the socket file is shared by every namespace, the TCP ports are
not. Run one half inside the namespace and the other outside:

  ui_relay.py inside  SOCKET PORT   connections to SOCKET go to 127.0.0.1:PORT
  ui_relay.py outside PORT SOCKET   connections to 127.0.0.1:PORT go to SOCKET

Only stream sockets on loopback and a file: nothing is broadcast."""
import os
import socket
import sys
import threading


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(listener, connect):
    while True:
        client, _ = listener.accept()
        try:
            server = connect()
        except OSError:
            client.close()
            continue
        threading.Thread(target=pump, args=(client, server), daemon=True).start()
        threading.Thread(target=pump, args=(server, client), daemon=True).start()


def main():
    mode = sys.argv[1]
    if mode == "inside":
        path, port = sys.argv[2], int(sys.argv[3])
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        os.chmod(path, 0o600)
        listener.listen(64)
        serve(listener, lambda: socket.create_connection(("127.0.0.1", port)))
    elif mode == "outside":
        port, path = int(sys.argv[2]), sys.argv[3]
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(64)

        def connect():
            unix = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            unix.connect(path)
            return unix
        serve(listener, connect)
    else:
        raise SystemExit("usage: ui_relay.py inside SOCKET PORT | outside PORT SOCKET")


main()
