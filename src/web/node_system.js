// The Node.js command's system calls where the browser build's C library
// answers as if it ran alone in a browser. Under -sNODERAWFS every file is
// opened through Node's fs, but some calls still answer for a browser:
//  - fstat looks the name up again instead of the open descriptor, and finds
//    nothing for the standard streams, whose names are empty;
//  - the standard streams all claim to be open for writing;
//  - poll knows nothing of Node's descriptors, and reads of a FIFO are
//    opened blocking (O_NONBLOCK is dropped), so a FIFO holds the run;
//  - the user is always root (uid 0);
//  - a copy of a descriptor (F_DUPFD) opens its name again, which the
//    standard streams do not have, so /dev/stdout could not be written.
// Each call below answers from the descriptor or the process itself.
mergeInto(LibraryManager.library, {
  $vortapixNode__deps: ['$FS', '$NODEFS', '$NODERAWFS', '$ERRNO_CODES', '$SYSCALLS', '$setErrNo'],
  $vortapixNode__postset: 'vortapixNode.start();',
  $vortapixNode: {
    start: function() {
      // Opening a FIFO without O_NONBLOCK waits for a writer that may never
      // come; Node takes the flag where the system has it.
      var flagsForNode = NODEFS.flagsForNode;
      NODEFS.flagsForNode = function(flags) {
        var nonblocking = flags & {{{ cDefine('O_NONBLOCK') }}};
        var translated = flagsForNode(flags);
        if (nonblocking && fs.constants.O_NONBLOCK !== undefined) translated |= fs.constants.O_NONBLOCK;
        return translated;
      };
      var read = FS.read;
      FS.read = function(stream) {
        if (!vortapixNode.isFifo(stream)) return read.apply(this, arguments);
        return vortapixNode.readFifo(stream, read, this, arguments);
      };
      // Copies of a descriptor share Node's: it closes with the last of them.
      var close = FS.close;
      FS.close = function(stream) {
        if (!vortapixNode.isNodeStream(stream) || !vortapixNode.copies[stream.nfd]) {
          return close.apply(this, arguments);
        }
        vortapixNode.copies[stream.nfd]--;
        FS.closeStream(stream.fd);
      };
      var createStandardStreams = FS.createStandardStreams;
      FS.createStandardStreams = function() {
        createStandardStreams.apply(this, arguments);
        for (var fd = 0; fd < 3; fd++) vortapixNode.takeStandardMode(fd);
      };
    },

    // A Node error as the C library's error number.
    errno: function(e) {
      if (e && e.code && ERRNO_CODES[e.code] !== undefined) return new FS.ErrnoError(ERRNO_CODES[e.code]);
      return e;
    },

    // Whether the stream is one of Node's descriptors (not one of the
    // in-memory files that the C library keeps for itself).
    isNodeStream: function(stream) {
      return stream.nfd !== undefined && !stream.stream_ops;
    },

    nodeStat: function(stream) {
      try {
        return fs.fstatSync(stream.nfd);
      } catch (e) {
        throw vortapixNode.errno(e);
      }
    },

    // Whether the stream is a FIFO (or a socket), looked up once. Such a
    // stream, and a device, is read where it stands: it has no offsets.
    isFifo: function(stream) {
      if (stream.fifo === undefined) {
        stream.fifo = false;
        if (vortapixNode.isNodeStream(stream)) {
          try {
            var st = fs.fstatSync(stream.nfd);
            stream.fifo = st.isFIFO() || st.isSocket();
            if (stream.fifo || st.isCharacterDevice()) stream.seekable = false;
          } catch (e) {
          }
        }
      }
      return stream.fifo;
    },

    // A FIFO opened without blocking reads as ended while no writer has
    // come yet, where the system's poll would go on waiting for one: until
    // a writer has shown itself (by data, or by a read that would wait), no
    // data is no end yet, and the reader's own time limit ends the wait.
    readFifo: function(stream, read, self, args) {
      var got;
      try {
        got = read.apply(self, args);
      } catch (e) {
        if (e instanceof FS.ErrnoError && e.errno === {{{ cDefine('EAGAIN') }}}) stream.writerSeen = true;
        throw e;
      }
      if (got > 0) stream.writerSeen = true;
      else if (!stream.writerSeen) throw new FS.ErrnoError({{{ cDefine('EAGAIN') }}});
      return got;
    },

    // The standard stream's real access mode (the C library takes them all
    // for written), read where the system shows it (/proc/self/fdinfo).
    takeStandardMode: function(fd) {
      var stream = FS.streams[fd];
      if (!stream) return;
      var info;
      try {
        info = fs.readFileSync('/proc/self/fdinfo/' + fd, 'utf8');
      } catch (e) {
        return;
      }
      var flags = /^flags:\s*([0-7]+)/m.exec(info);
      if (!flags) return;
      var mode = parseInt(flags[1], 8) & 3;
      var access = mode === fs.constants.O_RDWR ? {{{ cDefine('O_RDWR') }}} :
                   mode === fs.constants.O_WRONLY ? {{{ cDefine('O_WRONLY') }}} : {{{ cDefine('O_RDONLY') }}};
      stream.flags = (stream.flags & ~{{{ cDefine('O_ACCMODE') }}}) | access;
    },

    // The number of further descriptors that share each of Node's.
    copies: {},

    // A copy of a Node descriptor at the lowest free number from `lowest`
    // on, writing and reading where the original does.
    duplicate: function(stream, lowest) {
      var copy = Object.assign({}, stream);
      copy.fd = FS.nextfd(lowest);
      FS.streams[copy.fd] = copy;
      vortapixNode.copies[stream.nfd] = (vortapixNode.copies[stream.nfd] || 0) + 1;
      return copy.fd;
    },

    // poll(2) for the streams of both kinds: Node's FIFOs wait a little.
    poll: function(fds, nfds, timeout) {
      var nonzero = 0;
      var waits = false;
      for (var i = 0; i < nfds; i++) {
        var pollfd = fds + {{{ C_STRUCTS.pollfd.__size__ }}} * i;
        var fd = {{{ makeGetValue('pollfd', C_STRUCTS.pollfd.fd, 'i32') }}};
        var events = {{{ makeGetValue('pollfd', C_STRUCTS.pollfd.events, 'i16') }}};
        var mask = {{{ cDefine('POLLNVAL') }}};
        var stream = FS.getStream(fd);
        if (stream) {
          mask = SYSCALLS.DEFAULT_POLLMASK;
          if (stream.stream_ops && stream.stream_ops.poll) mask = stream.stream_ops.poll(stream);
          else if (vortapixNode.isFifo(stream)) waits = true;
        }
        mask &= events | {{{ cDefine('POLLERR') }}} | {{{ cDefine('POLLHUP') }}};
        if (mask) nonzero++;
        {{{ makeSetValue('pollfd', C_STRUCTS.pollfd.revents, 'mask', 'i16') }}};
      }
      if (waits) vortapixNode.pause(timeout < 0 ? 10 : Math.min(timeout, 10));
      return nonzero;
    },

    // fcntl(2): the C library's own answers but for copies of Node's
    // descriptors.
    fcntl: function(fd, cmd) {
      var stream = SYSCALLS.getStreamFromFD(fd);
      switch (cmd) {
        case {{{ cDefine('F_DUPFD') }}}:
        case 1030: { // F_DUPFD_CLOEXEC: one program alone runs, nothing is executed
          var lowest = SYSCALLS.get();
          if (lowest < 0) return -{{{ cDefine('EINVAL') }}};
          if (vortapixNode.isNodeStream(stream)) return vortapixNode.duplicate(stream, lowest);
          if (cmd != {{{ cDefine('F_DUPFD') }}}) return -{{{ cDefine('EINVAL') }}};
          return FS.open(stream.path, stream.flags, 0, lowest).fd;
        }
        case {{{ cDefine('F_GETFD') }}}:
        case {{{ cDefine('F_SETFD') }}}:
          return 0;
        case {{{ cDefine('F_GETFL') }}}:
          return stream.flags;
        case {{{ cDefine('F_SETFL') }}}:
          stream.flags |= SYSCALLS.get();
          return 0;
        case {{{ cDefine('F_GETLK') }}}: {
          var lock = SYSCALLS.get();
          {{{ makeSetValue('lock', C_STRUCTS.flock.l_type, cDefine('F_UNLCK'), 'i16') }}};
          return 0;
        }
        case {{{ cDefine('F_SETLK') }}}:
        case {{{ cDefine('F_SETLKW') }}}:
          return 0;
        case {{{ cDefine('F_GETOWN') }}}:
          setErrNo({{{ cDefine('EINVAL') }}});
          return -1;
        default:
          return -{{{ cDefine('EINVAL') }}};
      }
    },

    // A system call's answer: what `call` returns, or the error it threw
    // as a negative error number. (The C library's own calls get this from
    // the build; those of a library of the program's own do not.)
    answer: function(call) {
      try {
        return call();
      } catch (e) {
        e = vortapixNode.errno(e);
        if (!(e instanceof FS.ErrnoError)) throw e;
        return -e.errno;
      }
    },

    // A short pause for a poll on a descriptor whose readiness Node cannot
    // tell: the read after it answers, and waits again while it would block.
    pause: function(milliseconds) {
      if (milliseconds <= 0) return;
      if (!vortapixNode.sleeper) vortapixNode.sleeper = new Int32Array(new SharedArrayBuffer(4));
      Atomics.wait(vortapixNode.sleeper, 0, 0, milliseconds);
    },
  },

  __syscall_fstat64__deps: ['$vortapixNode', '$SYSCALLS'],
  __syscall_fstat64: function(fd, buf) {
    return vortapixNode.answer(function() {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (!vortapixNode.isNodeStream(stream)) return SYSCALLS.doStat(FS.stat, stream.path, buf);
      var st = vortapixNode.nodeStat(stream);
      return SYSCALLS.doStat(function() { return st; }, stream.path, buf);
    });
  },

  __syscall_poll__deps: ['$vortapixNode', '$SYSCALLS'],
  __syscall_poll: function(fds, nfds, timeout) {
    return vortapixNode.answer(function() { return vortapixNode.poll(fds, nfds, timeout); });
  },

  __syscall_fcntl64__deps: ['$vortapixNode', '$SYSCALLS', '$setErrNo'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    SYSCALLS.varargs = varargs;
    return vortapixNode.answer(function() { return vortapixNode.fcntl(fd, cmd); });
  },

  // The user's own ids, so that the rules for files of other users hold.
  __syscall_geteuid32: function() {
    return typeof process.geteuid == 'function' ? process.geteuid() : 0;
  },
  __syscall_getuid32: function() {
    return typeof process.getuid == 'function' ? process.getuid() : 0;
  },
});
