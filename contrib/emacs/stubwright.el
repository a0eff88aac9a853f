;;; stubwright.el --- Expand a Rust impl line into its skeleton  -*- lexical-binding: t -*-

;; Keywords: languages, rust, tools

;;; Commentary:

;; M-x stubwright-expand-line replaces the impl line at point, such as
;;
;;     impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {
;;
;; with the skeleton of that trait implementation, as stubwright(1)
;; writes it.  The line's indentation is taken off before the line goes
;; to stubwright and put back in front of every non-empty line of the
;; skeleton; the lines inside get one more level each, of
;; `stubwright-indent-offset' columns, made of tabs and spaces as
;; `indent-tabs-mode' and `tab-width' say.  A "}" right after the "{"
;; (as `electric-pair-mode' types it), or a "}" alone at the line's own
;; indentation on the next non-blank line, is taken in: the skeleton
;; brings its own.  The change is one undo step.  When stubwright fails
;; (exit status 1: its one message; 101: its diagnostic) the buffer is
;; left as it was and the message is shown in the echo area.
;;
;; M-x stubwright-next-placeholder puts the region on the next <#...#>
;; after point, wrapping around at the end of the buffer; with
;; `delete-selection-mode' on, typing replaces it.
;;
;; Setup, for example:
;;
;;     (require 'stubwright)
;;     (with-eval-after-load 'rust-mode
;;       (define-key rust-mode-map (kbd "C-c i") #'stubwright-expand-line)
;;       (define-key rust-mode-map (kbd "C-c n") #'stubwright-next-placeholder))

;;; Code:

(defgroup stubwright nil
  "Rust trait implementation skeletons from stubwright(1)."
  :group 'tools)

(defcustom stubwright-program "stubwright"
  "The stubwright program to run.
A file name, or a command name looked up in the variable `exec-path'."
  :type 'string)

(defcustom stubwright-indent-offset nil
  "Columns of one indentation level in a skeleton.
nil means the major mode's own offset (see `stubwright-mode-offsets'),
or else `tab-width' when `indent-tabs-mode' is on, or else 4."
  :type '(choice (const :tag "The major mode's" nil) integer))

(defconst stubwright-mode-offsets
  '((rust-ts-mode . rust-ts-mode-indent-offset)
    (rust-mode . rust-indent-offset))
  "Major modes and the variables that hold their indentation offset.")

(defconst stubwright--placeholder "<#...#>")

;; stubwright indents its skeleton by four spaces a level.
(defconst stubwright--level-width 4)

(defun stubwright--last-message (output)
  "The last non-blank line of OUTPUT, or nil."
  (car (last (split-string output "\n" t "[ \t\r]+"))))

(defun stubwright--offset ()
  "Columns of one indentation level in this buffer."
  (or stubwright-indent-offset
      (let ((entries stubwright-mode-offsets) offset)
        (while (and entries (not offset))
          (when (and (derived-mode-p (caar entries)) (boundp (cdar entries)))
            (setq offset (symbol-value (cdar entries))))
          (setq entries (cdr entries)))
        offset)
      (if indent-tabs-mode tab-width stubwright--level-width)))

(defun stubwright--indentation (width)
  "Leading white space that reaches column WIDTH, as this buffer indents."
  (if indent-tabs-mode
      (concat (make-string (/ width tab-width) ?\t)
              (make-string (% width tab-width) ?\s))
    (make-string width ?\s)))

(defun stubwright--reindent (text indent width offset)
  "TEXT, a line of the skeleton, under INDENT of WIDTH columns.
Each level of the skeleton's own indentation becomes OFFSET columns."
  (let ((levels (/ (progn (string-match "\\` *" text) (match-end 0))
                   stubwright--level-width)))
    (cond ((equal text "") text)
          ((= levels 0) (concat indent text))
          (t (concat (stubwright--indentation (+ width (* levels offset)))
                     (substring text (* levels stubwright--level-width)))))))

(defun stubwright--closing-line-end (width)
  "End of the next non-blank line when it is a \"}\" alone at WIDTH, or nil."
  (save-excursion
    (forward-line 1)
    (while (and (not (eobp)) (looking-at-p "[ \t]*$"))
      (forward-line 1))
    (and (looking-at-p "[ \t]*}[ \t]*$")
         (= (current-indentation) width)
         (line-end-position))))

;;;###autoload
(defun stubwright-expand-line ()
  "Replace the impl line at point with the skeleton that stubwright writes."
  (interactive)
  (let* ((line (buffer-substring-no-properties (line-beginning-position)
                                               (line-end-position)))
         (indent (progn (string-match "\\`[ \t]*" line) (match-string 0 line)))
         (header (substring line (length indent)))
         (width (current-indentation))
         (end (line-end-position))
         (coding-system-for-read 'utf-8-unix)
         (coding-system-for-write 'utf-8-unix)
         status output)
    (cond ((string-match "{[ \t]*}[ \t]*\\'" header)
           (setq header (replace-regexp-in-string "[ \t]*}[ \t]*\\'" "" header)))
          ((string-suffix-p "{" header)
           (setq end (or (stubwright--closing-line-end width) end))))
    (with-temp-buffer
      (insert header "\n")
      (setq status (call-process-region (point-min) (point-max)
                                        stubwright-program t t nil))
      (setq output (buffer-string)))
    (if (not (eql status 0))
        (message "%s" (or (stubwright--last-message output)
                          (format "%s: exit status %s" stubwright-program status)))
      (let ((lines (split-string (if (string-suffix-p "\n" output)
                                      (substring output 0 -1)
                                    output)
                                  "\n"))
            (offset (stubwright--offset)))
        (save-excursion
          (delete-region (line-beginning-position) end)
          (insert (mapconcat (lambda (text)
                               (stubwright--reindent text indent width offset))
                             lines "\n")))))))

;;;###autoload
(defun stubwright-next-placeholder ()
  "Put the region on the next <#...#> placeholder after point.
The search wraps around at the end of the buffer."
  (interactive)
  (let ((start (point)))
    (unless (or (search-forward stubwright--placeholder nil t)
                (progn (goto-char (point-min))
                       (search-forward stubwright--placeholder nil t)))
      (goto-char start)
      (user-error "No <#...#> placeholder"))
    (push-mark (match-beginning 0) t t)))

(provide 'stubwright)

;;; stubwright.el ends here
