#!/usr/bin/python3
"""A read-only view of a folder whose reads can be held back or made to fail.

Usage: gate-fs.py BACKING MOUNTPOINT CONTROL

Serves the files and folders of BACKING under MOUNTPOINT.
CONTROL is a folder of the host where a test puts marker files:
  CONTROL/hold-NAME   a read of NAME past its first 64 KiB waits while
                      this file exists: a copy of NAME is under way and
                      stays so until the test removes the marker.
  CONTROL/fail-NAME   a read of NAME past its first 64 KiB fails with an
                      input/output error, as a scratched disc's does.
  CONTROL/vanish      the medium is taken out: every read fails, a held one
                      as soon as its hold ends, and nothing below the mount
                      point can be looked up, listed or opened any more.
  CONTROL/holding-NAME
                      made by this program while a read of NAME waits on
                      its hold, so that a test knows the copy is under way.
Runs in the foreground until it is unmounted.
"""
import errno
import os
import stat
import sys
import threading
import time

import llfuse

FIRST_CHUNK = 65536

# What a taken-out medium answers, to a read and to a name alike: "no
# medium". Wine turns it into STATUS_NO_MEDIA_IN_DEVICE, which reaches the
# program as ERROR_NOT_READY (21), the code Windows gives for a drive whose
# disc was taken out, for an open, an attribute look-up and a read alike
# (measured under Wine 8). The others were measured too: ENOENT makes the
# files look deleted (ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND) rather than
# unreachable, and ENXIO gives ERROR_NO_SUCH_DEVICE (433). The mount
# point itself stays, as the folder a removed volume was mounted in does, so
# that it can still be unmounted.
GONE = errno.ENOMEDIUM


class GateFs(llfuse.Operations):
    def __init__(self, backing, control):
        super().__init__()
        self.backing = backing
        self.control = control
        self.names = {}
        self.inodes = {}
        self.lock = threading.Lock()

    def _inode(self, relative):
        with self.lock:
            if relative not in self.names:
                inode = llfuse.ROOT_INODE + 1 + len(self.names)
                self.names[relative] = inode
                self.inodes[inode] = relative
            return self.names[relative]

    def _relative(self, inode):
        return '' if inode == llfuse.ROOT_INODE else self.inodes[inode]

    def _path(self, inode):
        return os.path.join(self.backing, self._relative(inode))

    def _attributes(self, inode):
        try:
            st = os.lstat(self._path(inode))
        except (OSError, KeyError):
            raise llfuse.FUSEError(errno.ENOENT)
        entry = llfuse.EntryAttributes()
        entry.st_ino = inode
        entry.st_mode = st.st_mode
        entry.st_nlink = st.st_nlink
        entry.st_uid = st.st_uid
        entry.st_gid = st.st_gid
        entry.st_size = st.st_size
        entry.st_atime_ns = st.st_atime_ns
        entry.st_mtime_ns = st.st_mtime_ns
        entry.st_ctime_ns = st.st_ctime_ns
        entry.attr_timeout = 0
        entry.entry_timeout = 0
        return entry

    def _taken_out(self):
        return os.path.exists(os.path.join(self.control, 'vanish'))

    def getattr(self, inode, ctx=None):
        if inode != llfuse.ROOT_INODE and self._taken_out():
            raise llfuse.FUSEError(GONE)
        return self._attributes(inode)

    def lookup(self, parent, name, ctx=None):
        if self._taken_out():
            raise llfuse.FUSEError(GONE)
        name = os.fsdecode(name)
        if name == '.':
            return self._attributes(parent)
        try:
            folder = self._relative(parent)
        except KeyError:
            raise llfuse.FUSEError(errno.ENOENT)
        relative = os.path.join(folder, name) if folder else name
        if not os.path.lexists(os.path.join(self.backing, relative)):
            raise llfuse.FUSEError(errno.ENOENT)
        return self._attributes(self._inode(relative))

    def opendir(self, inode, ctx):
        if self._taken_out():
            raise llfuse.FUSEError(GONE)
        if not os.path.isdir(self._path(inode)):
            raise llfuse.FUSEError(errno.ENOTDIR)
        return inode

    def readdir(self, handle, offset):
        folder = self._relative(handle)
        names = sorted(os.listdir(self._path(handle)))
        for index, name in enumerate(names[offset:], offset + 1):
            inode = self._inode(os.path.join(folder, name) if folder else name)
            yield (os.fsencode(name), self._attributes(inode), index)

    def open(self, inode, flags, ctx):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise llfuse.FUSEError(errno.EROFS)
        if self._taken_out():
            raise llfuse.FUSEError(GONE)
        # Every open reads through this program: the kernel's cache would
        # answer a second reading of the same bytes without it.
        llfuse.invalidate_inode(inode, attr_only=False)
        return os.open(self._path(inode), os.O_RDONLY)

    def read(self, handle, offset, length):
        path = os.readlink('/proc/self/fd/%d' % handle)
        name = os.path.basename(path)
        if self._taken_out():
            raise llfuse.FUSEError(GONE)
        if offset + length > FIRST_CHUNK:
            if os.path.exists(os.path.join(self.control, 'fail-' + name)):
                raise llfuse.FUSEError(errno.EIO)
            holding = os.path.join(self.control, 'holding-' + name)
            if os.path.exists(os.path.join(self.control, 'hold-' + name)):
                open(holding, 'w').close()
                while os.path.exists(os.path.join(self.control, 'hold-' + name)):
                    time.sleep(0.05)
                # Another read of the same file may have waited beside this one.
                try:
                    os.remove(holding)
                except FileNotFoundError:
                    pass
            if self._taken_out():
                raise llfuse.FUSEError(GONE)
        return os.pread(handle, length, offset)

    def release(self, handle):
        os.close(handle)

    def releasedir(self, handle):
        pass

    def statfs(self, ctx):
        st = os.statvfs(self.backing)
        result = llfuse.StatvfsData()
        for field in ('f_bsize', 'f_frsize', 'f_blocks', 'f_bfree', 'f_bavail', 'f_files',
                      'f_ffree', 'f_favail'):
            setattr(result, field, getattr(st, field))
        result.f_namemax = st.f_namemax
        return result


def main():
    backing, mountpoint, control = sys.argv[1:4]
    llfuse.init(GateFs(os.path.abspath(backing), os.path.abspath(control)), mountpoint,
                ['fsname=gatefs', 'ro'])
    try:
        llfuse.main(workers=4)
    finally:
        llfuse.close()


if __name__ == '__main__':
    main()
