;;; stubwright.el --- Expand a Rust impl line into its skeleton  -*- lexical-binding: t -*-

;; Keywords: languages, rust, tools

;;; Commentary:

;; M-x stubwright-expand-line replaces the impl line at point, such as
;;
;;     impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {
;;
;; with the skeleton of that trait implementation, as stubwright(1)
;; writes it.  The line's indentation (spaces and tabs) is taken off
;; before the line goes to stubwright and put back in front of every
;; non-empty line of the skeleton; the change is one undo step.  When
;; stubwright fails (exit status 1: its one message; 101: its
;; diagnostic) the buffer is left as it was and the message is shown
;; in the echo area.
;;
;; Setup, for example:
;;
;;     (require 'stubwright)
;;     (with-eval-after-load 'rust-mode
;;       (define-key rust-mode-map (kbd "C-c i") #'stubwright-expand-line))

;;; Code:

(defgroup stubwright nil
  "Rust trait implementation skeletons from stubwright(1)."
  :group 'tools)

(defcustom stubwright-program "stubwright"
  "The stubwright program to run.
A file name, or a command name looked up in the variable `exec-path'."
  :type 'string)

(defun stubwright--last-message (output)
  "The last non-blank line of OUTPUT, or nil."
  (car (last (split-string output "\n" t "[ \t\r]+"))))

;;;###autoload
(defun stubwright-expand-line ()
  "Replace the impl line at point with the skeleton that stubwright writes."
  (interactive)
  (let* ((line (buffer-substring-no-properties (line-beginning-position)
                                               (line-end-position)))
         (indent (progn (string-match "\\`[ \t]*" line) (match-string 0 line)))
         (input (concat (substring line (length indent)) "\n"))
         (coding-system-for-read 'utf-8-unix)
         (coding-system-for-write 'utf-8-unix)
         status output)
    (with-temp-buffer
      (insert input)
      (setq status (call-process-region (point-min) (point-max)
                                        stubwright-program t t nil))
      (setq output (buffer-string)))
    (if (not (eql status 0))
        (message "%s" (or (stubwright--last-message output)
                          (format "%s: exit status %s" stubwright-program status)))
      (let ((lines (split-string (if (string-suffix-p "\n" output)
                                         (substring output 0 -1)
                                       output)
                                     "\n")))
        (save-excursion
          (delete-region (line-beginning-position) (line-end-position))
          (insert (mapconcat (lambda (text)
                               (if (equal text "") text (concat indent text)))
                             lines "\n")))))))

(provide 'stubwright)

;;; stubwright.el ends here
